/*
 * Implements the Excel objects an add-in meets: command bars and their controls, the sheet with
 * its embedded objects, the active cell, workbooks, the add-in entry and the application. Each
 * class hands Fake a table that maps member names to handlers; a handler reads its arguments from
 * the Invocation, then returns a value or throws com::Error. Core creates and owns the objects, so
 * the pointers between them are plain, and it also holds the state they share, such as the
 * selection and the running numbers. Events go the other way, from Click and CloseWorkbook through
 * a connection point to the client's sinks.
 */
#include "objects.h"

#include <cwchar>

#include "com/office.h"
#include "controls.h"

namespace testhost {
namespace {

// Excel's own code for a failed method or property of an object.
constexpr HRESULT kExcelError = 0x800A03EC;

// The value of a property put.
com::Variant ValueOf(const com::Invocation& call) { return com::Variant(*call.args().value()); }

}  // namespace

// ---- Command bar controls -------------------------------------------------------------

std::vector<com::Member> ControlImpl::Members(long type) {
  // The table is built while the Fake base is being initialised, before type_ is set, which is why
  // the type comes in as a parameter.
  std::vector<com::Member> m = {
      {L"Caption", 1, kGet | kPut, {}, 0, Method<&ControlImpl::TextField<&ControlImpl::caption_>>},
      {L"Tag", 2, kGet | kPut, {}, 0, Method<&ControlImpl::TextField<&ControlImpl::tag_>>},
      {L"BeginGroup", 3, kGet | kPut, {}, 0, Method<&ControlImpl::BeginGroup>},
      {L"Type", 4, kGet, {}, 0, Method<&ControlImpl::Type>},
      {L"Index", 5, kGet, {}, 0, Method<&ControlImpl::Index>},
      {L"Id", 6, kGet, {}, 0, Method<&ControlImpl::Id>},
      {L"Parameter", 7, kGet | kPut, {}, 0, Method<&ControlImpl::TextField<&ControlImpl::parameter_>>},
      {L"OnAction", 8, kGet | kPut, {}, 0, Method<&ControlImpl::TextField<&ControlImpl::on_action_>>},
      {L"Visible", 9, kGet | kPut, {}, 0, Method<&ControlImpl::Shown>},
      {L"Enabled", 10, kGet | kPut, {}, 0, Method<&ControlImpl::Shown>},
      {L"TooltipText", 11, kGet | kPut, {}, 0, Method<&ControlImpl::TextField<&ControlImpl::tooltip_>>},
  };
  // Popups and buttons answer to different names: only a popup has Controls, and only a button has
  // Style and FaceId.
  if (type == office::kControlPopup) {
    m.push_back({L"Controls", 30, kGet, {}, 0, Method<&ControlImpl::PopupControls>});
  } else {
    m.push_back({L"Style", 20, kGet | kPut, {}, 0, Method<&ControlImpl::NumberField<&ControlImpl::style_>>});
    m.push_back({L"FaceId", 21, kGet | kPut, {}, 0, Method<&ControlImpl::NumberField<&ControlImpl::face_id_>>});
  }
  return m;
}

// number_ comes from a counter in Core shared by all controls. The nine built-in menus take 1 to
// 9, so the first control a client adds is number 10.
ControlImpl::ControlImpl(Core* core, long type, bool temporary, bool built_in, std::wstring caption)
    : Fake(core, type == office::kControlPopup ? L"Popup" : L"Button", Members(type)),
      type_(type),
      temporary_(temporary),
      built_in_(built_in),
      number_(core->next_control++),
      caption_(std::move(caption)) {
  // A popup gets a child collection and a button gets its one connection point. Code that calls
  // point(0) must therefore rule out popups first.
  if (type_ == office::kControlPopup) controls_ = core->Make<Controls>(this);
  else AddPoint(office::DIID_CommandBarButtonEvents, L"Click events");
}

// The first built-in menu is named Popup #1 "&File". A button without a caption is just Button
// #10, so the number keeps unnamed controls apart in reports.
std::wstring ControlImpl::Name() const {
  std::wstring n = (type_ == office::kControlPopup ? L"Popup #" : L"Button #") + std::to_wstring(number_);
  return caption_.empty() ? n : n + L" \"" + caption_ + L"\"";
}

// A button has no child collection and gives an empty list.
std::vector<Control*> ControlImpl::children() const {
  std::vector<Control*> out;
  if (controls_)
    for (ControlImpl* c : controls_->items) out.push_back(c);
  return out;
}

// A popup's list of points is empty, so point(0) would read past its end.
int ControlImpl::click_sinks() const { return type_ == office::kControlPopup ? 0 : point(0)->sinks(); }

// Arguments are stored last first, as IDispatch expects: rg[0] is the by-reference cancel flag and
// rg[1] the button. Fire also gets the flag's address, because a sink answers by writing to that
// variable. The button is passed without an added reference, which is enough because Core keeps it
// alive during the call.
EventResult ControlImpl::Click() {
  if (type_ == office::kControlPopup) return {};
  VARIANT_BOOL cancel_default = VARIANT_FALSE;
  std::vector<VARIANT> rg(2);
  rg[0].vt = VT_BYREF | VT_BOOL;
  rg[0].pboolVal = &cancel_default;
  rg[1].vt = VT_DISPATCH;
  rg[1].pdispVal = dispatch();
  return point(0)->Fire(office::kDispidButtonClick, rg, &cancel_default);
}

// One handler serves every text property; the template argument names the field. A put converts
// the value to text before storing it, and a get returns the stored text.
template <std::wstring ControlImpl::*Field>
void ControlImpl::TextField(com::Invocation& call) {
  if (call.putting()) this->*Field = ValueOf(call).AsString();
  else call.Return(com::Variant::Str(this->*Field));
}

// The optional keeps "never set" apart from a stored 0 inside the host, while a client reads 0 in
// both cases.
template <std::optional<long> ControlImpl::*Field>
void ControlImpl::NumberField(com::Invocation& call) {
  if (call.putting()) this->*Field = ValueOf(call).AsLong();
  else call.Return(com::Variant::I4((this->*Field).value_or(0)));
}

void ControlImpl::BeginGroup(com::Invocation& call) {
  if (call.putting()) begin_group_ = ValueOf(call).AsBool();
  else call.Return(com::Variant::Bool(begin_group_));
}

void ControlImpl::Type(com::Invocation& call) { call.Return(com::Variant::I4(type_)); }
// This is the creation number, not the place in the collection: control 10 still answers 10 when
// it was inserted in front of the others.
void ControlImpl::Index(com::Invocation& call) { call.Return(com::Variant::I4(number_)); }
void ControlImpl::Id(com::Invocation& call) {
  call.Return(com::Variant::I4(type_ == office::kControlPopup ? 30002 : 1));
}
// Serves both Visible and Enabled. A put is accepted without storing anything, and a get answers
// True.
void ControlImpl::Shown(com::Invocation& call) {
  if (!call.putting()) call.Return(com::Variant::Bool(true));
}
void ControlImpl::PopupControls(com::Invocation& call) { call.Return(com::Variant::Dispatch(controls_->dispatch())); }

// The order of the parameter names fixes the indexes the handlers use: in Add, 0 is Type, 3 is
// Before and 4 is Temporary. Reordering the names means changing Add as well.
Controls::Controls(Core* core, const Counted* owner)
    : Fake(core, L"Controls",
           {{L"Add", 1, kMethod, {L"Type", L"Id", L"Parameter", L"Before", L"Temporary"}, 0, Method<&Controls::Add>},
            {L"Item", DISPID_VALUE, kGet | kMethod, {L"Index"}, 1, Method<&Controls::Item>},
            {L"Count", 2, kGet, {}, 0, Method<&Controls::Count>}}),
      owner_(owner) {}

// Appends a permanent popup directly, without an Invocation, so that the host can fill a bar
// before a client is there.
ControlImpl* Controls::AddBuiltIn(const std::wstring& caption) {
  ControlImpl* c = core_->Make<ControlImpl>(office::kControlPopup, false, true, caption);
  items.push_back(c);
  return c;
}

// The type and position are checked before the control is made, so a refused call uses up no
// control number and leaves the collection as it was. Without a Type the new control is a button.
void Controls::Add(com::Invocation& call) {
  const com::CallArgs& a = call.args();
  long type = a.has(0) ? a.Long(0) : office::kControlButton;
  if (type != office::kControlButton && type != office::kControlPopup)
    throw com::Error(kExcelError, L"This control type is not supported");
  size_t at = items.size();
  // Before counts from 1, and one past the end is allowed. With nine items, 9 gives at = 8 and
  // places the control in front of the ninth, 10 gives at = 9 and appends it, and 0 or 11 is
  // refused.
  if (a.has(3)) {
    long before = a.Long(3);
    if (before < 1 || size_t(before) > items.size() + 1) throw com::Error(kExcelError, L"Invalid index");
    at = size_t(before - 1);
  }
  bool temporary = a.has(4) && a.Bool(4);
  ControlImpl* c = core_->Make<ControlImpl>(type, temporary, false, L"");
  items.insert(items.begin() + long(at), c);
  // This list keeps the order of creation, whereas items keeps the order on the bar.
  if (type == office::kControlButton) core_->added_buttons.push_back(c);
  call.Return(com::Variant::Dispatch(c->dispatch()));
}

// Indexes count from 1, so the range check comes before the subtraction; 0 would otherwise wrap to
// a huge size_t.
void Controls::Item(com::Invocation& call) {
  long i = call.args().Long(0);
  if (i < 1 || size_t(i) > items.size()) throw com::Error(DISP_E_BADINDEX, L"Invalid index");
  call.Return(com::Variant::Dispatch(items[size_t(i - 1)]->dispatch()));
}

void Controls::Count(com::Invocation& call) { call.Return(com::Variant::I4(long(items.size()))); }

CommandBar::CommandBar(Core* core, std::wstring name, int index)
    : Fake(core, L"CommandBar",
           {{L"Controls", 1, kGet, {}, 0, Method<&CommandBar::GetControls>},
            {L"Name", 2, kGet, {}, 0, Method<&CommandBar::GetName>},
            {L"Index", 3, kGet, {}, 0, Method<&CommandBar::GetIndex>}}),
      name_(std::move(name)),
      index_(index) {
  // The collection is made once, so each read of Controls returns the same object and what was
  // added to it is still there.
  controls = core->Make<Controls>(this);
}

void CommandBar::GetControls(com::Invocation& call) { call.Return(com::Variant::Dispatch(controls->dispatch())); }
void CommandBar::GetName(com::Invocation& call) { call.Return(com::Variant::Str(name_)); }
void CommandBar::GetIndex(com::Invocation& call) { call.Return(com::Variant::I4(index_)); }

CommandBars::CommandBars(Core* core)
    : Fake(core, L"CommandBars",
           {{L"Item", DISPID_VALUE, kGet | kMethod, {L"Index"}, 1, Method<&CommandBars::Item>},
            {L"Count", 1, kGet, {}, 0, Method<&CommandBars::Count>}}) {
  // The index is taken before the bar is pushed, so the bars are numbered 1 to 4. Host takes
  // bars[0] as the menu bar, so the worksheet bar has to stay first.
  const wchar_t* names[] = {L"Worksheet Menu Bar", L"Chart Menu Bar", L"Standard", L"Formatting"};
  for (const wchar_t* n : names) bars.push_back(core->Make<CommandBar>(n, int(bars.size() + 1)));
  // The ampersand marks the access key and is part of the stored caption, so a client that
  // compares captions sees "F&ormat", not "Format".
  for (const wchar_t* menu : {L"&File", L"&Edit", L"&View", L"&Insert", L"F&ormat", L"&Tools", L"&Data",
                              L"&Window", L"&Help"})
    bars[0]->controls->AddBuiltIn(menu);
}

void CommandBars::Count(com::Invocation& call) { call.Return(com::Variant::I4(long(bars.size()))); }

// A string is looked up only as a name and anything else only as a position from 1 to 4. The text
// "1" is thus a name that no bar has, and it fails instead of giving the first bar.
void CommandBars::Item(com::Invocation& call) {
  const com::CallArgs& a = call.args();
  VARIANT* index = a[0];
  // The string may come directly or by reference, as when a client passes a variable; both forms
  // have to take the name path.
  if (index->vt == VT_BSTR || index->vt == (VT_BYREF | VT_BSTR)) {
    std::wstring name = a.String(0);
    for (CommandBar* b : bars)
      if (SameText(b->bar_name(), name)) return call.Return(com::Variant::Dispatch(b->dispatch()));
    throw com::Error(DISP_E_BADINDEX, L"Invalid index");
  }
  long i = a.Long(0);
  if (i < 1 || size_t(i) > bars.size()) throw com::Error(DISP_E_BADINDEX, L"Invalid index");
  call.Return(com::Variant::Dispatch(bars[size_t(i - 1)]->dispatch()));
}

// ---- The active sheet ------------------------------------------------------------------

OleObjectImpl::OleObjectImpl(Core* core, std::wstring name, std::wstring class_type)
    : Fake(core, L"OLEObject",
           {{L"Name", 1, kGet | kPut, {}, 0, Method<&OleObjectImpl::GetName>},
            {L"Select", 2, kMethod, {L"Replace"}, 0, Method<&OleObjectImpl::Select>},
            {L"Object", 3, kGet, {}, 0, Method<&OleObjectImpl::ControlObject>},
            {L"Visible", 4, kGet | kPut, {}, 0, Method<&OleObjectImpl::Visible>},
            {L"Left", 5, kGet | kPut, {}, 0, Method<&OleObjectImpl::NumberField<&OleObjectImpl::left_>>},
            {L"Top", 6, kGet | kPut, {}, 0, Method<&OleObjectImpl::NumberField<&OleObjectImpl::top_>>},
            {L"Width", 7, kGet | kPut, {}, 0, Method<&OleObjectImpl::NumberField<&OleObjectImpl::width_>>},
            {L"Height", 8, kGet | kPut, {}, 0, Method<&OleObjectImpl::NumberField<&OleObjectImpl::height_>>},
            {L"progID", 9, kGet, {}, 0, Method<&OleObjectImpl::ProgId>}}),
      name_(std::move(name)),
      class_type_(std::move(class_type)) {
  // As Excel does, by the class's name: the Shockwave Flash control, the web
  // browser, or a control that keeps what it is given.
  auto is = [&](const wchar_t* prefix) { return SameText(class_type_.substr(0, wcslen(prefix)), prefix); };
  // Only the start of the class name is compared, so a version suffix does not matter:
  // "Shell.Explorer.2" is cut to 14 characters and matches "Shell.Explorer". One typed pointer is
  // set beside control_, and the queries below use it to tell which kind of control this is. The
  // last branch takes every other class, so control_ is set whatever name was given.
  if (is(L"ShockwaveFlash.ShockwaveFlash")) control_ = flash_ = core->Make<FlashControl>(name_);
  else if (is(L"Reelix.Movie")) control_ = flash_ = core->Make<FlashControl>(name_, L"ReelixMovie");
  else if (is(L"Shell.Explorer")) control_ = browser_ = core->Make<BrowserControl>(name_);
  else control_ = other_ = core->Make<EmbeddedControl>(name_);
}

// Works for the Flash control and the plain one. An empty result can mean a browser, a property
// that was never set, or one set to empty text.
std::wstring OleObjectImpl::control_property(const std::wstring& name) const {
  const EmbeddedControl* c = flash_ ? flash_ : other_;
  if (!c) return L"";
  auto it = c->values.find(name);
  return it == c->values.end() ? L"" : it->second;
}

// This and the next three queries concern the browser only; for other controls they give an empty
// list or 0 instead of failing.
std::vector<std::wstring> OleObjectImpl::navigations() const {
  return browser_ ? browser_->navigations : std::vector<std::wstring>{};
}
int OleObjectImpl::busy_readings() const { return browser_ ? browser_->busy_readings : 0; }
int OleObjectImpl::document_opens() const { return browser_ ? browser_->document->opens : 0; }
std::vector<std::wstring> OleObjectImpl::page() const {
  return browser_ ? browser_->document->lines : std::vector<std::wstring>{};
}

// One handler for Left, Top, Width and Height, chosen by the field in the template argument.
template <double OleObjectImpl::*Field>
void OleObjectImpl::NumberField(com::Invocation& call) {
  if (call.putting()) this->*Field = ValueOf(call).AsDouble();
  else call.Return(com::Variant::R8(this->*Field));
}

// Find compares against this name, so once "Object 1" is renamed a lookup under the old name
// misses it.
void OleObjectImpl::GetName(com::Invocation& call) {
  if (call.putting()) name_ = ValueOf(call).AsString();
  else call.Return(com::Variant::Str(name_));
}

// The selection lives in Core because Application::Selection, on another object, has to return it.
void OleObjectImpl::Select(com::Invocation& call) {
  core_->selection = this;
  call.Return(com::Variant::Bool(true));
}

void OleObjectImpl::ControlObject(com::Invocation& call) { call.Return(com::Variant::Dispatch(control_->dispatch())); }

void OleObjectImpl::Visible(com::Invocation& call) {
  if (call.putting()) visible_ = ValueOf(call).AsBool();
  else call.Return(com::Variant::Bool(visible_));
}

void OleObjectImpl::ProgId(com::Invocation& call) { call.Return(com::Variant::Str(class_type_)); }

OleObjects::OleObjects(Core* core)
    : Fake(core, L"OLEObjects",
           {{L"Add", 1, kMethod,
             {L"ClassType", L"FileName", L"Link", L"DisplayAsIcon", L"IconFileName", L"IconIndex", L"IconLabel",
              L"Left", L"Top", L"Width", L"Height"},
             0, Method<&OleObjects::Add>},
            {L"Item", DISPID_VALUE, kGet | kMethod, {L"Index"}, 1, Method<&OleObjects::Item>},
            {L"Count", 2, kGet, {}, 0, Method<&OleObjects::Count>}}) {}

// Text is compared with the names, and the first match in insertion order wins. Other values are
// converted to a number that counts from 1, so with two objects 1 and 2 are found while 0 and 3
// give null. The callers turn null into an Excel error.
OleObjectImpl* OleObjects::Find(const VARIANT& index) const {
  com::Variant v(index);
  if (v.vt() == VT_BSTR || v.vt() == (VT_BYREF | VT_BSTR)) {
    std::wstring name = v.AsString();
    for (OleObjectImpl* o : items)
      if (SameText(o->name(), name)) return o;
    return nullptr;
  }
  long i = v.AsLong();
  return i >= 1 && size_t(i) <= items.size() ? items[size_t(i - 1)] : nullptr;
}

// Both refusals come before next_ole is raised, so a failed attempt on a protected sheet leaves no
// gap: the first object that is accepted is still "Object 1".
void OleObjects::Add(com::Invocation& call) {
  const com::CallArgs& a = call.args();
  if (core_->sheet_protected)
    throw com::Error(kExcelError, L"The sheet is protected: Add method of OLEObjects class failed");
  if (!a.has(0)) throw com::Error(kExcelError, L"Cannot insert an object without a class");
  std::wstring cls = a.String(0);
  // Excel names embedded objects "Object 1", "Object 2", ... in the order they come.
  OleObjectImpl* o = core_->Make<OleObjectImpl>(L"Object " + std::to_wstring(core_->next_ole++), cls);
  // Indexes 7 to 10 are Left, Top, Width and Height in the table's parameter list. An omitted one
  // leaves the field at its initial value.
  if (a.has(7)) o->left_ = a.Double(7);
  if (a.has(8)) o->top_ = a.Double(8);
  if (a.has(9)) o->width_ = a.Double(9);
  if (a.has(10)) o->height_ = a.Double(10);
  items.push_back(o);
  // items serves the client's lookups, while Core's list is the one Host::ole_objects returns to
  // the test.
  core_->oles.push_back(o);
  call.Return(com::Variant::Dispatch(o->dispatch()));
}

void OleObjects::Item(com::Invocation& call) {
  OleObjectImpl* o = Find(*call.args()[0]);
  if (!o) throw com::Error(kExcelError, L"Unable to get the OLEObjects property of the Worksheet class");
  call.Return(com::Variant::Dispatch(o->dispatch()));
}

void OleObjects::Count(com::Invocation& call) { call.Return(com::Variant::I4(long(items.size()))); }

Worksheet::Worksheet(Core* core)
    : Fake(core, L"Worksheet",
           {{L"Name", 1, kGet, {}, 0, Method<&Worksheet::GetName>},
            {L"OLEObjects", 2, kGet | kMethod, {L"Index"}, 0, Method<&Worksheet::GetOleObjects>}}) {
  // The collection is made once for the sheet, so objects added through one read of OLEObjects are
  // found through the next.
  objects = core->Make<OleObjects>();
}

void Worksheet::GetName(com::Invocation& call) { call.Return(com::Variant::Str(L"Sheet1")); }

// The collection, or with an index one of its objects.
void Worksheet::GetOleObjects(com::Invocation& call) {
  const com::CallArgs& a = call.args();
  if (!a.has(0)) return call.Return(com::Variant::Dispatch(objects->dispatch()));
  // The raw VARIANT is passed on so that Find can still tell a name from a number.
  OleObjectImpl* o = objects->Find(*a[0]);
  if (!o) throw com::Error(kExcelError, L"Unable to get the OLEObjects property of the Worksheet class");
  call.Return(com::Variant::Dispatch(o->dispatch()));
}

Range::Range(Core* core)
    : Fake(core, L"Range",
           {{L"Top", 1, kGet, {}, 0, Method<&Range::Top>},
            {L"Left", 2, kGet, {}, 0, Method<&Range::Left>},
            {L"Address", 3, kGet, {}, 0, Method<&Range::Address>},
            {L"Name", 4, kGet, {}, 0, Method<&Range::GetName>}}) {}

// Top and Left are read from Core on each call, so set_active_cell also affects a Range the client
// already holds.
void Range::Top(com::Invocation& call) { call.Return(com::Variant::R8(core_->cell_top)); }
void Range::Left(com::Invocation& call) { call.Return(com::Variant::R8(core_->cell_left)); }
void Range::Address(com::Invocation& call) { call.Return(com::Variant::Str(L"$B$3")); }
// Reading this property fails by design with Excel's general error code, so a client that asks a
// selection for its name must cope with an error when a cell is selected.
void Range::GetName(com::Invocation&) { throw com::Error(kExcelError, L"A range has no name here"); }

// ---- Workbooks, the add-in object and the application ------------------------------------

Workbook::Workbook(Core* core, std::wstring name)
    : Fake(core, L"Workbook",
           {{L"Name", 1, kGet, {}, 0, Method<&Workbook::GetName>},
            {L"FullName", 2, kGet, {}, 0, Method<&Workbook::FullName>}}),
      name_(std::move(name)) {}

void Workbook::GetName(com::Invocation& call) { call.Return(com::Variant::Str(name_)); }
// The folder is fixed and no file is looked for: the name Book1.xls gives
// C:\Users\Public\Documents\Book1.xls.
void Workbook::FullName(com::Invocation& call) {
  call.Return(com::Variant::Str(L"C:\\Users\\Public\\Documents\\" + name_));
}

ComAddIn::ComAddIn(Core* core)
    : Fake(core, L"COMAddIn",
           {{L"ProgId", 1, kGet, {}, 0, Method<&ComAddIn::ProgId>},
            {L"Description", 2, kGet, {}, 0, Method<&ComAddIn::Description>},
            {L"Connect", 3, kGet | kPut, {}, 0, Method<&ComAddIn::Connected>},
            {L"Object", 4, kGet, {}, 0, Method<&ComAddIn::AddInObject>},
            {L"Guid", 5, kGet, {}, 0, Method<&ComAddIn::Guid>}}) {}

void ComAddIn::ProgId(com::Invocation& call) { call.Return(com::Variant::Str(L"Corvane.Connect")); }
void ComAddIn::Description(com::Invocation& call) { call.Return(com::Variant::Str(L"Corvane工具")); }
// A put only changes the flag that later reads return; it does not load or unload an add-in.
void ComAddIn::Connected(com::Invocation& call) {
  if (call.putting()) connected_ = ValueOf(call).AsBool();
  else call.Return(com::Variant::Bool(connected_));
}
// The client gets a null object pointer here, not an error, and has to test for it before use.
void ComAddIn::AddInObject(com::Invocation& call) { call.Return(com::Variant::Dispatch(nullptr)); }
void ComAddIn::Guid(com::Invocation& call) {
  call.Return(com::Variant::Str(L"{6E1B7C21-3F4A-4C8E-9B21-5A7D0C3E8F01}"));
}

Application::Application(Core* core)
    : Fake(core, L"Application",
           {{L"Version", 1, kGet, {}, 0, Method<&Application::Version>},
            {L"Name", 2, kGet, {}, 0, Method<&Application::GetName>},
            {L"CommandBars", 3, kGet, {}, 0, Method<&Application::GetCommandBars>},
            {L"GetOpenFilename", 4, kMethod, {L"FileFilter", L"FilterIndex", L"Title", L"ButtonText", L"MultiSelect"}, 0,
             Method<&Application::GetOpenFilename>},
            {L"ActiveCell", 5, kGet, {}, 0, Method<&Application::ActiveCell>},
            {L"ActiveSheet", 6, kGet, {}, 0, Method<&Application::ActiveSheet>},
            {L"Selection", 7, kGet, {}, 0, Method<&Application::Selection>}}) {
  // This is the application's only connection point, which is why CloseWorkbook can use point(0).
  // Host::NewWorkbook finds the same one by its interface id.
  AddPoint(office::DIID_AppEvents, L"AppEvents");
  bars = core->Make<CommandBars>();
}

// Offers Excel's own interface id only while the setting allows it, so a test can make a client do
// with plain IDispatch. The cast matters because the object has several bases: the pointer handed
// out must be the IDispatch one, and only IDispatch methods may be called through it.
void* Application::Extra(REFIID iid) {
  if (iid == office::IID_ExcelApplication && core_->excel_interface) return static_cast<IDispatch*>(this);
  return nullptr;
}

void Application::Version(com::Invocation& call) { call.Return(com::Variant::Str(core_->version)); }
void Application::GetName(com::Invocation& call) { call.Return(com::Variant::Str(L"Microsoft Excel")); }
void Application::GetCommandBars(com::Invocation& call) { call.Return(com::Variant::Dispatch(bars->dispatch())); }
// The chosen file's name, or False when the dialog was cancelled.
void Application::GetOpenFilename(com::Invocation& call) {
  // The result is either text or a Boolean, so a client has to look at the variant's type before
  // it uses the value as a path.
  call.Return(core_->open_filename ? com::Variant::Str(*core_->open_filename) : com::Variant::Bool(false));
}
void Application::ActiveCell(com::Invocation& call) { call.Return(com::Variant::Dispatch(core_->cell->dispatch())); }
void Application::ActiveSheet(com::Invocation& call) {
  call.Return(com::Variant::Dispatch(core_->sheet->dispatch()));
}
// The selected object, or the active cell when none is.
void Application::Selection(com::Invocation& call) {
  call.Return(com::Variant::Dispatch((core_->selection ? core_->selection : core_->cell)->dispatch()));
}

// As in Click, the arguments are in reverse order: the cancel flag first, then the workbook. The
// flag is a local that a sink writes through its pointer while Fire runs. The workbook is made for
// this event and stays with Core afterwards, so a sink that keeps a reference still has a live
// object.
EventResult Application::CloseWorkbook(const std::wstring& name) {
  Workbook* wb = core_->Make<Workbook>(name);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  std::vector<VARIANT> rg(2);
  rg[0].vt = VT_BYREF | VT_BOOL;
  rg[0].pboolVal = &cancel;
  rg[1].vt = VT_DISPATCH;
  rg[1].pdispVal = wb->dispatch();
  return point(0)->Fire(office::kDispidWorkbookBeforeClose, rg, &cancel);
}

}  // namespace testhost
