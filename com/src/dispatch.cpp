/*
 * Carries calls on table-driven objects from IDispatch methods and vtable slots to the handler in
 * a DispatchTable, and brings failures back as HRESULTs. The table comes from a function that may
 * throw while building it, so it is called inside a firewall. TableInvoke passes a call by id on
 * as it came, while TableVtableCall first packs a plain argument array into DISPPARAMS and
 * resolves it itself. Both hold a reference on the object until the handler has returned.
 */
#include "com/dispatch.h"

#include <algorithm>
#include <new>
#include <vector>

#include "com/dual.h"
#include "com/object.h"
#include "com/type_info.h"
#include "com/variant.h"

namespace com::detail {
namespace {

// Fewer positional arguments than the member requires, none of them named.
bool TooFew(const DispatchTable& table, DISPID id, WORD flags, const DISPPARAMS* params) {
  // With two required parameters, one positional argument gives 1 < 2 and a bad count. Once an
  // argument is named this check stands aside, and Resolve reports DISP_E_PARAMNOTOPTIONAL
  // instead.
  const Member* m = table.Find(id);
  const UINT given = params ? params->cArgs : 0;
  return m && (m->flags & flags) && (!params || params->cNamedArgs == 0) && given < m->required;
}

// Holds `object` for the length of a call.
class Hold {
 public:
  // The pointer must not be null: it is dereferenced here and again in the destructor.
  explicit Hold(IUnknown* object) : object_(object) { object_->AddRef(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  ~Hold() { object_->Release(); }

 private:
  IUnknown* object_;
};

}  // namespace

HRESULT CheckedTypeInfo(const wchar_t* source, bool has, const IID& iid, UINT index, ITypeInfo** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!has || index != 0) return DISP_E_BADINDEX;
  return ModuleTypeInfo(source, iid, out);
}

HRESULT TableIdsOfNames(const wchar_t* source, const DispatchTable& (*table)(), REFIID riid, LPOLESTR* names,
                        UINT count, DISPID* ids) noexcept {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  HRESULT result = S_OK;
  // Two codes are kept apart: `hr` tells whether the body threw, `result` what the lookup itself
  // answered, such as DISP_E_UNKNOWNNAME.
  const HRESULT hr = Firewall(source, [&] { result = table().GetIDsOfNames(names, count, ids); });
  return FAILED(hr) ? hr : result;
}

HRESULT TableInvoke(void* self, IUnknown* holder, const wchar_t* source, const DispatchTable& (*table)(), DISPID id,
                    REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                    UINT* arg_err) noexcept {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const DispatchTable* members = nullptr;
  const HRESULT built = InvokeFirewall(source, excep, arg_err, [&] { members = &table(); });  // built on first use
  if (FAILED(built)) return built;
  if (TooFew(*members, id, flags, params)) return DISP_E_BADPARAMCOUNT;
  Hold hold(holder);  // a handler may have the caller let go of the object
  return members->Invoke(self, source, id, flags, params, result, excep, arg_err);
}

HRESULT TableVtableCall(void* self, IUnknown* holder, const wchar_t* source, const DispatchTable& (*table)(),
                        DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result) noexcept {
  Hold hold(holder);
  HRESULT wrong = S_OK;  // a wrong argument: its code alone, as a slot reports it
  const HRESULT hr = Firewall(source, [&] {
    // Copies the VARIANT structs because their order changes below; what they point to stays the
    // caller's and is not cleared here.
    std::vector<VARIANT> rg(args, args + count);
    DISPID put = DISPID_PROPERTYPUT;
    const bool putting = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // A put called with (i, j, value) becomes (value, i, j) here and (value, j, i) after the
    // reverse, which leaves the named value at index 0 as DISPPARAMS wants it.
    if (putting && count > 1) std::rotate(rg.begin(), rg.end() - 1, rg.end());  // the value first, as named
    std::reverse(rg.begin() + (putting ? 1 : 0), rg.end());                      // the rest last first
    DISPPARAMS params{rg.data(), putting ? &put : nullptr, count, putting ? 1u : 0u};
    CallArgs call_args;
    const Member* member = nullptr;
    Check(table().Resolve(id, flags, &params, call_args, nullptr, &member), L"Calling a member");
    if (!member->handler) throw Error(E_NOTIMPL, std::wstring(member->name) + L" does nothing here");
    if (result) VariantInit(result);
    try {
      Invocation call(*member, flags, call_args, result);
      member->handler(self, call);
    } catch (const ArgError& e) {
      // Caught inside the body, so the firewall sees a normal return and sets no error info.
      wrong = e.hr();
    }
  });
  return FAILED(wrong) ? wrong : hr;
}

}  // namespace com::detail

namespace com::dual {

// `result` is read, not consumed: the caller still has to clear it as well as `converted`.
HRESULT TakeResult(VARIANT& result, VARTYPE vt, VARIANT& converted) {
  return ChangeType(&converted, &result, vt);
}

}  // namespace com::dual
