/*
 * Calls members of automation objects by name through IDispatch. Invoke looks up the member and
 * its named arguments in one GetIDsOfNames call, lays the arguments out as DISPPARAMS wants them,
 * and turns a failure code or a raised exception into com::Error. GetObject and CallObject go
 * through it and insist on an object as the result; CreateByProgId makes an object to start from.
 */
#include "com/call.h"

#include "com/bstr.h"

namespace com {
namespace {

std::wstring Describe(const wchar_t* member, HRESULT hr) {
  return std::wstring(member) + L": " + DescribeHResult(hr);
}

}  // namespace

Variant Invoke(IDispatch* target, const wchar_t* member, WORD flags, std::vector<Arg> args, LCID lcid) {
  if (!target) throw Error(E_POINTER, std::wstring(member) + L": no object");

  // Names: the member, then the named arguments.
  std::vector<LPOLESTR> names{const_cast<LPOLESTR>(member)};
  size_t named = 0;
  for (const Arg& a : args)
    if (a.name) {
      names.push_back(const_cast<LPOLESTR>(a.name));
      ++named;
    }
  std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
  HRESULT hr = target->GetIDsOfNames(IID_NULL, names.data(), UINT(names.size()), lcid, ids.data());
  if (FAILED(hr)) throw Error(hr, Describe(member, hr));

  // rgvarg: named arguments first, then the positional ones in reverse order. A
  // property put passes its value as the named argument DISPID_PROPERTYPUT.
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  std::vector<const Arg*> positional;
  for (const Arg& a : args)
    if (!a.name) positional.push_back(&a);
  // These are shallow copies: args still owns the strings and objects they point to and outlives
  // the call, so rg must not be cleared.
  std::vector<VARIANT> rg;
  std::vector<DISPID> named_ids;
  // ids[0] is the member itself; the named arguments follow in the order in which names was
  // filled.
  size_t k = 1;
  for (const Arg& a : args)
    if (a.name) {
      rg.push_back(a.value.get());
      named_ids.push_back(ids[k++]);
    }
  // The last positional argument of a put is the new value. Arguments (1, 2, v) become rgvarg {v,
  // 2, 1} with v named DISPID_PROPERTYPUT.
  if (put && !positional.empty()) {
    rg.insert(rg.begin(), positional.back()->value.get());
    named_ids.insert(named_ids.begin(), DISPID_PROPERTYPUT);
    positional.pop_back();
  }
  for (auto it = positional.rbegin(); it != positional.rend(); ++it) rg.push_back((*it)->value.get());

  DISPPARAMS dp{};
  dp.rgvarg = rg.empty() ? nullptr : rg.data();
  dp.cArgs = UINT(rg.size());
  dp.rgdispidNamedArgs = named_ids.empty() ? nullptr : named_ids.data();
  dp.cNamedArgs = UINT(named_ids.size());

  Variant result;
  EXCEPINFO ei{};
  UINT arg_err = 0;
  hr = target->Invoke(ids[0], IID_NULL, lcid, flags, &dp, put ? nullptr : result.receive(), &ei, &arg_err);
  if (hr == DISP_E_EXCEPTION) {
    // A server may put off filling in the strings, so this has to run before they are read.
    if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
    Bstr desc = Bstr::attach(ei.bstrDescription), src = Bstr::attach(ei.bstrSource);
    Bstr help = Bstr::attach(ei.bstrHelpFile);
    // A server sets either scode or wCode. A wCode of 1004 becomes 0x800A03EC.
    HRESULT code = ei.scode ? ei.scode : (ei.wCode ? MAKE_HRESULT(1, FACILITY_CONTROL, ei.wCode) : E_FAIL);
    std::wstring text = desc.size() ? desc.str() : Describe(member, code);
    throw Error(code, text, src.str());
  }
  if (FAILED(hr)) throw Error(hr, Describe(member, hr));
  return result;
}

Ptr<IDispatch> GetObject(IDispatch* target, const wchar_t* property, std::vector<Arg> args) {
  // With arguments, both flags are passed, so a member that the server exposes as a method is
  // reached as well as an indexed property.
  Variant v = Invoke(target, property, DISPATCH_PROPERTYGET | (args.empty() ? 0 : DISPATCH_METHOD),
                     std::move(args));
  return v.AsDispatch();
}

Ptr<IDispatch> CallObject(IDispatch* target, const wchar_t* method, std::vector<Arg> args) {
  Variant v = Invoke(target, method, DISPATCH_METHOD, std::move(args));
  return v.AsDispatch();
}

Ptr<IDispatch> CreateByProgId(const wchar_t* progid) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progid, &clsid);
  if (FAILED(hr)) throw Error(hr, std::wstring(L"Cannot create object \"") + progid + L"\": " + DescribeHResult(hr));
  Ptr<IDispatch> obj;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch, obj.put_void());
  if (FAILED(hr)) throw Error(hr, std::wstring(L"Cannot create object \"") + progid + L"\": " + DescribeHResult(hr));
  if (!obj) throw Error(E_NOINTERFACE, std::wstring(L"Cannot create object \"") + progid + L"\"");
  return obj;
}

}  // namespace com
