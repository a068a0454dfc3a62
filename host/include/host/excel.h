// The Excel operations the add-in uses, reached by name through IDispatch with
// locale 1033. Every failing call throws com::Error with the host's description.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "com/ptr.h"

namespace host {

using Object = com::Ptr<IDispatch>;

// ---- Application ------------------------------------------------------------------

// Application.Version, as text ("11.0", "12.0", ...).
std::wstring Version(IDispatch* app);

// ---- Command bars (hosts before the ribbon) -----------------------------------------

// Application.CommandBars(1): the worksheet menu bar.
Object WorksheetMenuBar(IDispatch* app);
// A command bar's or pop-up's Controls collection.
Object Controls(IDispatch* bar_or_popup);

// Arguments of CommandBarControls.Add; the ones left unset are omitted.
struct NewControl {
  long type;             // msoControlButton (1) or msoControlPopup (10)
  long before = 0;       // position; 0: omitted
  bool temporary = false;  // false: omitted
};
Object AddControl(IDispatch* controls, const NewControl& control);

void SetCaption(IDispatch* control, const std::wstring& caption);
void SetTag(IDispatch* control, const std::wstring& tag);
void SetStyle(IDispatch* button, long style);
void SetFaceId(IDispatch* button, long face_id);
void SetBeginGroup(IDispatch* control, bool begin_group);

}  // namespace host
