/*
 * Each operation becomes one late-bound call by member name on a control taken from its OLE object
 * through EmbeddedControl, and an error from any step of the chain passes straight to the caller.
 */
#include "host/controls.h"

#include "com/call.h"
#include "host/excel.h"

namespace host {

using com::Variant;

void SetFlashProperty(IDispatch* control, const wchar_t* property, Variant value) {
  com::Put(control, property, std::move(value));
}

bool BrowserBusy(IDispatch* ole_object) { return com::Get(EmbeddedControl(ole_object).get(), L"Busy").AsBool(); }

void BrowserNavigate(IDispatch* ole_object, const std::wstring& url) {
  com::Call(EmbeddedControl(ole_object).get(), L"Navigate", {Variant::Str(url)});
}

namespace {
// The temporary holding the control lasts until GetObject returns, so its raw pointer stays valid
// for the call.
Object BrowserDocument(IDispatch* ole_object) { return com::GetObject(EmbeddedControl(ole_object).get(), L"Document"); }
}  // namespace

void OpenBrowserDocument(IDispatch* ole_object) { com::Call(BrowserDocument(ole_object).get(), L"Open"); }

void WriteBrowserDocumentLine(IDispatch* ole_object, const std::wstring& line) {
  com::Call(BrowserDocument(ole_object).get(), L"writeln", {Variant::Str(line)});
}

}  // namespace host
