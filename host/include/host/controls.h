// The members of the controls the add-in embeds in worksheets, reached through the
// OLE object's Object by name (locale 1033). Every failing call throws com::Error
// with the control's description.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "com/variant.h"

namespace host {

// ---- The Shockwave Flash control --------------------------------------------------------

// control.property = value.
void SetFlashProperty(IDispatch* control, const wchar_t* property, com::Variant value);

// ---- The web browser control ("Shell.Explorer.2") ---------------------------------------
// Each of these reads the OLE object's Object afresh, and the document functions the
// browser's Document afresh: the browser may replace either at any time.

// ole_object.Object.Busy.
bool BrowserBusy(IDispatch* ole_object);
// ole_object.Object.Navigate url.
void BrowserNavigate(IDispatch* ole_object, const std::wstring& url);
// ole_object.Object.Document.Open.
void OpenBrowserDocument(IDispatch* ole_object);
// ole_object.Object.Document.writeln line.
void WriteBrowserDocumentLine(IDispatch* ole_object, const std::wstring& line);

}  // namespace host
