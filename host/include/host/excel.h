// The Excel operations the add-in uses, reached by name through IDispatch with
// locale 1033. Every failing call throws com::Error with the host's description.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "com/ptr.h"
#include "com/variant.h"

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

// ---- Worksheet operations ---------------------------------------------------------

// Application.GetOpenFilename(FileFilter:=filter): the chosen path, or the text
// "False" when the user cancelled (as the host returns it).
com::Variant GetOpenFilename(IDispatch* app, const std::wstring& filter);

struct Point {
  double top, left;  // points
};
Point ActiveCellTopLeft(IDispatch* app);

struct NewOleObject {
  std::wstring class_type;
  bool link = false, display_as_icon = false;
  double width, height, top, left;  // points
};
// ActiveSheet.OLEObjects.Add with named arguments, then Select on the new object.
Object AddOleObject(IDispatch* app, const NewOleObject& object);
// ActiveSheet.OLEObjects(name).
Object OleObjectByName(IDispatch* app, const std::wstring& name);
// Selection.Name.
std::wstring SelectionName(IDispatch* app);

}  // namespace host
