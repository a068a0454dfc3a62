/*
 * Drives Excel's object model by member name through the com helpers, turning C++ arguments into
 * Variants and results back into plain types or object pointers. The functions keep no state
 * between calls: each starts from the object it is given and looks up what lies beneath it again,
 * so results follow whatever sheet, cell or selection is active at that moment.
 */
#include "host/excel.h"

#include <vector>

#include "com/call.h"

namespace host {

using com::Arg;
using com::Variant;

std::wstring Version(IDispatch* app) { return com::Get(app, L"Version").AsString(); }

Object WorksheetMenuBar(IDispatch* app) {
  Object bars = com::GetObject(app, L"CommandBars");
  return com::GetObject(bars.get(), L"Item", {Variant::I4(1)});
}

Object Controls(IDispatch* bar_or_popup) { return com::GetObject(bar_or_popup, L"Controls"); }

// Arguments are positional, so a later one forces placeholders for those before it. Type 10,
// before 3, temporary gives Add(10, missing, missing, 3, True); type 1 alone gives Add(1).
Object AddControl(IDispatch* controls, const NewControl& c) {
  // Add(Type, Id, Parameter, Before, Temporary): omitted arguments in the middle are
  // passed as missing, omitted ones at the end are left off.
  std::vector<Arg> args;
  args.emplace_back(Variant::I4(c.type));
  if (c.before || c.temporary) {
    args.emplace_back(Variant::Missing());
    args.emplace_back(Variant::Missing());
    // With only `temporary` set, Before still needs its placeholder, or True would land in the
    // fourth position.
    args.emplace_back(c.before ? Variant::I4(c.before) : Variant::Missing());
    if (c.temporary) args.emplace_back(Variant::Bool(true));
  }
  return com::CallObject(controls, L"Add", std::move(args));
}

void SetCaption(IDispatch* control, const std::wstring& caption) {
  com::Put(control, L"Caption", Variant::Str(caption));
}
void SetTag(IDispatch* control, const std::wstring& tag) { com::Put(control, L"Tag", Variant::Str(tag)); }
void SetStyle(IDispatch* button, long style) { com::Put(button, L"Style", Variant::I4(style)); }
void SetFaceId(IDispatch* button, long face_id) { com::Put(button, L"FaceId", Variant::I4(face_id)); }
void SetBeginGroup(IDispatch* control, bool begin_group) {
  com::Put(control, L"BeginGroup", Variant::Bool(begin_group));
}

// Returned unconverted, so the caller has to tell a path from a cancelled dialog.
Variant GetOpenFilename(IDispatch* app, const std::wstring& filter) {
  return com::Call(app, L"GetOpenFilename", {Arg(L"FileFilter", Variant::Str(filter))});
}

// The temporary cell object lives until the end of the full expression, so its raw pointer stays
// valid for the read.
double ActiveCellTop(IDispatch* app) { return com::Get(com::GetObject(app, L"ActiveCell").get(), L"Top").AsDouble(); }
double ActiveCellLeft(IDispatch* app) {
  return com::Get(com::GetObject(app, L"ActiveCell").get(), L"Left").AsDouble();
}

namespace {
// Tests whether a value is present, not whether it is nonzero: a position of 0 is passed as 0.0,
// and only an unset one becomes a default Variant.
Variant PointsOrUnset(const std::optional<double>& points) { return points ? Variant::R8(*points) : Variant(); }
}  // namespace

Object ActiveSheet(IDispatch* app) { return com::GetObject(app, L"ActiveSheet"); }
Object OleObjects(IDispatch* sheet) { return com::GetObject(sheet, L"OLEObjects"); }

Object AddOleObject(IDispatch* ole_objects, const NewOleObject& o) {
  return com::CallObject(
      ole_objects, L"Add",
      {Arg(L"ClassType", Variant::Str(o.class_type)), Arg(L"Link", Variant::Bool(o.link)),
       Arg(L"DisplayAsIcon", Variant::Bool(o.display_as_icon)), Arg(L"Width", PointsOrUnset(o.width)),
       Arg(L"Height", PointsOrUnset(o.height)), Arg(L"Top", PointsOrUnset(o.top)),
       Arg(L"Left", PointsOrUnset(o.left))});
}

void Select(IDispatch* object) { com::Call(object, L"Select"); }

// LinkToFile and SaveWithDocument are fixed so that the workbook carries the picture itself and
// does not depend on the file afterwards.
void AddPicture(IDispatch* sheet, const NewPicture& p) {
  Object shapes = com::GetObject(sheet, L"Shapes");
  com::Call(shapes.get(), L"AddPicture",
            {Arg(L"Filename", Variant::Str(p.filename)), Arg(L"LinkToFile", Variant::Bool(false)),
             Arg(L"SaveWithDocument", Variant::Bool(true)), Arg(L"Left", Variant::R8(p.left)),
             Arg(L"Top", Variant::R8(p.top)), Arg(L"Width", Variant::R8(p.width)),
             Arg(L"Height", Variant::R8(p.height))});
}

bool ProtectContents(IDispatch* sheet) { return com::Get(sheet, L"ProtectContents").AsBool(); }

// Left as a Variant because it may be text or False; handing the same value to SetStatusBar puts
// back either state.
Variant StatusBar(IDispatch* app) { return com::Get(app, L"StatusBar"); }
void SetStatusBar(IDispatch* app, const Variant& value) { com::Put(app, L"StatusBar", value); }

std::wstring SelectionName(IDispatch* app) {
  Object selection = com::GetObject(app, L"Selection");
  return com::Get(selection.get(), L"Name").AsString();
}

// Passing the name to OLEObjects yields that one object, where OleObjects above passes none and
// gets the collection.
Object OleObjectByName(IDispatch* app, const std::wstring& name) {
  Object sheet = com::GetObject(app, L"ActiveSheet");
  return com::GetObject(sheet.get(), L"OLEObjects", {Variant::Str(name)});
}

void SetVisible(IDispatch* ole_object, bool visible) { com::Put(ole_object, L"Visible", Variant::Bool(visible)); }

Object EmbeddedControl(IDispatch* ole_object) { return com::GetObject(ole_object, L"Object"); }

}  // namespace host
