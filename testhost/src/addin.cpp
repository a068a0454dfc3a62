#include "testhost/addin.h"

#include <cwchar>

#include "com/bstr.h"
#include "com/handles.h"
#include "com/variant.h"
#include "testhost/errorinfo.h"

namespace testhost {
namespace {

Outcome FromVtable(HRESULT hr) {
  Outcome o;
  o.hr = hr;
  if (FAILED(hr)) o.description = TakeErrorInfo().description;
  return o;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

}  // namespace

std::wstring Outcome::Text() const {
  if (SUCCEEDED(hr)) return L"S_OK";
  wchar_t buf[64];
  swprintf(buf, 64, L"0x%08lX", static_cast<unsigned long>(hr));
  std::wstring t = buf;
  // An exception shows both codes: hr 0x80020009 with scode 0x80004005 and description "x" gives
  // "0x80020009 (0x80004005: x)".
  if (hr == DISP_E_EXCEPTION) {
    swprintf(buf, 64, L" (0x%08lX: ", static_cast<unsigned long>(scode));
    t += buf + description + L")";
  } else if (!description.empty()) {
    t += L" (" + description + L")";
  }
  return t;
}

std::wstring XmlElement::attribute(const std::wstring& n) const {
  // The name must match exactly, case included. The first of two equal names wins, and an absent
  // attribute looks the same as an empty one.
  for (const auto& a : attributes)
    if (a.first == n) return a.second;
  return L"";
}

// Gives the tags as a flat list in document order, without nesting or text content. Entities in
// values stay undecoded.
std::vector<XmlElement> ParseTags(const std::wstring& xml) {
  std::vector<XmlElement> out;
  size_t i = 0;
  while ((i = xml.find(L'<', i)) != std::wstring::npos) {
    ++i;
    XmlElement e;
    // A slash ends the name only after its first character, so "<button/>" gives "button" while
    // "</button>" gives "/button" and cannot be taken for a start tag.
    while (i < xml.size() && !IsBlank(xml[i]) && xml[i] != L'>' && !(xml[i] == L'/' && !e.name.empty()))
      e.name += xml[i++];
    for (;;) {
      while (i < xml.size() && IsBlank(xml[i])) ++i;
      if (i >= xml.size() || xml[i] == L'>' || xml[i] == L'/' || xml[i] == L'?') break;
      std::wstring name;
      while (i < xml.size() && xml[i] != L'=' && !IsBlank(xml[i]) && xml[i] != L'>') name += xml[i++];
      std::wstring value;
      if (i < xml.size() && xml[i] == L'=' && i + 1 < xml.size() && (xml[i + 1] == L'"' || xml[i + 1] == L'\'')) {
        wchar_t quote = xml[i + 1];
        size_t end = xml.find(quote, i + 2);
        // An unclosed quote takes the rest of the text. That leaves i one past the size, which the
        // bounds checks and the next find both accept as the end.
        if (end == std::wstring::npos) end = xml.size();
        value = xml.substr(i + 2, end - i - 2);
        i = end + 1;
      }
      e.attributes.emplace_back(std::move(name), std::move(value));
    }
    out.push_back(std::move(e));
  }
  return out;
}

AddinHost::AddinHost(Host& host, std::wstring progid) : host_(host), progid_(std::move(progid)) {}

AddinHost::~AddinHost() {
  if (loaded()) Shutdown();
}

HMODULE AddinHost::module() const {
  if (!addin_) return nullptr;
  // The object's vtable lies in the module that implements it.
  void* vtable = *reinterpret_cast<void**>(addin_.get());
  HMODULE m = nullptr;
  // The handle carries no reference of its own: it does not keep the DLL loaded, and the caller
  // must not free it. It stays null when the lookup fails.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(vtable), &m);
  return m;
}

Outcome AddinHost::Load() {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progid_.c_str(), &clsid);
  if (FAILED(hr)) return FromVtable(hr);
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, addin_.put_void());
  if (FAILED(hr)) return FromVtable(hr);
  hr = addin_->QueryInterface(office::IID_IDTExtensibility2, ext_.put_void());
  // An object without the extensibility interface is let go at once, so a failed Load does not
  // leave a half-loaded add-in.
  if (FAILED(hr)) addin_.reset();
  return FromVtable(hr);
}

Outcome AddinHost::Connect() {
  if (!ext_) return {E_UNEXPECTED, S_OK, L"The add-in is not loaded"};
  com::SafeArray custom = com::SafeArray::EmptyVariants();
  SAFEARRAY* raw = custom.get();
  Outcome o = FromVtable(ext_->OnConnection(host_.application(), office::ext_cm_Startup, host_.addin_instance(), &raw));
  if (!o.ok()) return o;
  // Only hosts from version 12 ask for a ribbon: "11.0" stops at OnConnection, "12.0" goes on, and
  // then the result of GetCustomUI is the result of Connect.
  if (wcstod(host_.version().c_str(), nullptr) >= 12.0) return GetCustomUI(L"Microsoft.Excel.Workbook", ribbon_xml_);
  return o;
}

Outcome AddinHost::GetCustomUI(const std::wstring& ribbon_id, std::wstring& xml) {
  // Cleared first, so a failed request cannot leave the XML of an earlier one.
  xml.clear();
  if (!addin_) return {E_UNEXPECTED, S_OK, L"The add-in is not loaded"};
  com::Ptr<office::IRibbonExtensibility> ribbon;
  HRESULT hr = addin_->QueryInterface(office::IID_IRibbonExtensibility, ribbon.put_void());
  if (FAILED(hr)) return FromVtable(hr);
  com::Bstr id(ribbon_id);
  com::Bstr result;
  hr = ribbon->GetCustomUI(id.get(), result.put());
  xml = result.str();
  return FromVtable(hr);
}

Outcome AddinHost::Click(const std::wstring& button_id) {
  if (ribbon_xml_.empty()) {  // a host that never asked (before 12): ask now
    Outcome asked = GetCustomUI(L"Microsoft.Excel.Workbook", ribbon_xml_);
    if (!asked.ok()) return asked;
  }
  for (const XmlElement& e : ParseTags(ribbon_xml_)) {
    if (e.name != L"button" || e.attribute(L"id") != button_id) continue;
    VARIANT control;
    control.vt = VT_DISPATCH;
    control.pdispVal = host_.NewRibbonControl(button_id);
    // The onAction attribute names the add-in's method, which gets the control as its single
    // argument.
    return CallByName(e.attribute(L"onAction"), {control});
  }
  return {DISP_E_MEMBERNOTFOUND, S_OK, L"No button " + button_id + L" in the ribbon"};
}

Outcome AddinHost::CallByName(const std::wstring& method, std::vector<VARIANT> args, com::Variant* result_out) {
  if (!addin_) return {E_UNEXPECTED, S_OK, L"The add-in is not loaded"};
  com::Ptr<IDispatch> d = addin_.try_query<IDispatch>(IID_IDispatch);
  if (!d) return {E_NOINTERFACE, S_OK, L"The add-in has no IDispatch"};
  LPOLESTR name = const_cast<LPOLESTR>(method.c_str());
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &name, 1, 1033, &id);
  if (FAILED(hr)) return {hr, S_OK, L"Unknown method " + method};
  // IDispatch takes arguments last first: {a, b, c} is passed as {c, b, a}.
  std::vector<VARIANT> rg(args.rbegin(), args.rend());  // borrowed; not cleared
  DISPPARAMS dp{rg.empty() ? nullptr : rg.data(), nullptr, UINT(rg.size()), 0};
  com::Variant result;
  EXCEPINFO ei{};
  UINT arg_err = 0;
  hr = d->Invoke(id, IID_NULL, 1033, DISPATCH_METHOD, &dp, result.receive(), &ei, &arg_err);
  // The callee may postpone filling in the exception, so this has to run before the strings are
  // taken over.
  if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
  // The strings now belong to this caller. Source and help file are attached only to be freed.
  com::Bstr desc = com::Bstr::attach(ei.bstrDescription), src = com::Bstr::attach(ei.bstrSource),
            help = com::Bstr::attach(ei.bstrHelpFile);
  Outcome o;
  o.hr = hr;
  o.scode = hr == DISP_E_EXCEPTION ? ei.scode : S_OK;
  o.description = desc.str();
  if (result_out) *result_out = std::move(result);
  return o;
}

// Sends the event but keeps the pointers, so the object stays alive until Shutdown.
Outcome AddinHost::Disconnect() {
  if (!ext_) return {E_UNEXPECTED, S_OK, L"The add-in is not loaded"};
  com::SafeArray custom = com::SafeArray::EmptyVariants();
  SAFEARRAY* raw = custom.get();
  return FromVtable(ext_->OnDisconnection(office::ext_dm_UserClosed, &raw));
}

Outcome AddinHost::Shutdown() {
  Outcome first;
  if (ext_) {
    com::SafeArray custom = com::SafeArray::EmptyVariants();
    SAFEARRAY* raw = custom.get();
    first = FromVtable(ext_->OnBeginShutdown(&raw));
    // Sent even when OnBeginShutdown failed; the earlier failure is the one reported.
    Outcome second = FromVtable(ext_->OnDisconnection(office::ext_dm_HostShutdown, &raw));
    if (first.ok()) first = second;
  }
  // With the pointers gone, a second Shutdown sends nothing.
  ext_.reset();
  addin_.reset();
  ribbon_xml_.clear();
  return first;
}

}  // namespace testhost
