// The Excel operations the add-in uses, reached by name through IDispatch with
// locale 1033. Every failing call throws com::Error with the host's description.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <optional>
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

// ActiveCell.Top and ActiveCell.Left, in points, each read through a fresh
// ActiveCell.
double ActiveCellTop(IDispatch* app);
double ActiveCellLeft(IDispatch* app);

// The arguments of OLEObjects.Add, all passed by name in this order: ClassType,
// Link, DisplayAsIcon, Width, Height, Top, Left. A size or position left unset is
// passed as an unset value (Empty), as a command that skipped the step producing it
// passes it on.
struct NewOleObject {
  std::wstring class_type;
  bool link = false, display_as_icon = false;
  std::optional<double> width{}, height{}, top{}, left{};  // points
};
// Application.ActiveSheet, and a sheet's OLEObjects collection.
Object ActiveSheet(IDispatch* app);
Object OleObjects(IDispatch* sheet);
// OLEObjects.Add(...): the new object. Throws com::Error with the host's own error
// when it refuses (current Excel disables every ActiveX control by default) or the
// class cannot be created.
Object AddOleObject(IDispatch* ole_objects, const NewOleObject& object);
// Object.Select: the object becomes the selection.
void Select(IDispatch* object);
// Selection.Name.
std::wstring SelectionName(IDispatch* app);
// ActiveSheet.OLEObjects(name).
Object OleObjectByName(IDispatch* app, const std::wstring& name);

// The arguments of Shapes.AddPicture, all passed by name in the method's order:
// Filename, LinkToFile:=False, SaveWithDocument:=True, Left, Top, Width, Height
// (points; -1 for a side keeps the picture's own).
struct NewPicture {
  std::wstring filename;
  double left = 0, top = 0, width = -1, height = -1;
};
// sheet.Shapes.AddPicture(...): the picture embedded in the workbook (the host
// copies the file at once).
void AddPicture(IDispatch* sheet, const NewPicture& picture);
// Worksheet.ProtectContents: a protected sheet refuses new objects and pictures.
bool ProtectContents(IDispatch* sheet);

// Application.StatusBar: its text, or False while the host shows its own.
com::Variant StatusBar(IDispatch* app);
void SetStatusBar(IDispatch* app, const com::Variant& value);

// OLEObject.Visible = visible.
void SetVisible(IDispatch* ole_object, bool visible);
// OLEObject.Object: the embedded control.
Object EmbeddedControl(IDispatch* ole_object);

}  // namespace host
