/*
 * Answers for the part of Excel's object model that a client reaches from the application: command
 * bars and their controls, sheets with embedded objects and pictures, workbooks and the status
 * bar. Each class hands its base a table of member names, ids, parameters and handlers, and a
 * handler that serves both get and put tells them apart with putting(). Core::Make creates and
 * owns the objects, so they refer to each other by plain pointers. What several objects share,
 * such as the selection or a sheet's shape counter, lives in Core or the Worksheet. A refusal is
 * thrown as com::Error, and Fake::Invoke puts its code in the journal.
 */
#include "objects.h"

#include <algorithm>
#include <cwchar>
#include <initializer_list>

#include "com/office.h"
#include "controls.h"
#include "win/handles.h"

namespace testhost {
namespace {

// Excel's own code for a failed method or property of an object.
constexpr HRESULT kExcelError = 0x800A03EC;

// The value of a property put.
com::Variant ValueOf(const com::Invocation& call) { return com::Variant(*call.args().value()); }

}  // namespace

// ---- Command bar controls -------------------------------------------------------------

std::vector<com::Member> ControlImpl::Members(long type) {
  // The table is passed to the base class before type_ is set, which is why the type comes in as
  // an argument. Both kinds share the rows below; Controls is added for a popup, Style and FaceId
  // for a button, so asking a popup for FaceId is an unknown name.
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
  if (type == office::kControlPopup) {
    m.push_back({L"Controls", 30, kGet, {}, 0, Method<&ControlImpl::PopupControls>});
  } else {
    m.push_back({L"Style", 20, kGet | kPut, {}, 0, Method<&ControlImpl::NumberField<&ControlImpl::style_>>});
    m.push_back({L"FaceId", 21, kGet | kPut, {}, 0, Method<&ControlImpl::NumberField<&ControlImpl::face_id_>>});
  }
  return m;
}

ControlImpl::ControlImpl(Core* core, long type, bool temporary, bool built_in, std::wstring caption)
    : Fake(core, type == office::kControlPopup ? L"Popup" : L"Button", Members(type)),
      type_(type),
      temporary_(temporary),
      built_in_(built_in),
      number_(core->next_control++),
      caption_(std::move(caption)) {
  // A popup gets a child collection and no connection point, a button the reverse. children,
  // click_sinks and Click rely on this split.
  if (type_ == office::kControlPopup) controls_ = core->Make<Controls>(this);
  else AddPoint(office::DIID_CommandBarButtonEvents, L"Click events");
}

// The number is taken from a counter in Core when the control is made. The nine built-in menus use
// 1 to 9, so the first control a client adds is #10. The caption is read at each call, so journal
// entries made before it was put show the number alone.
std::wstring ControlImpl::Name() const {
  std::wstring n = (type_ == office::kControlPopup ? L"Popup #" : L"Button #") + std::to_wstring(number_);
  return caption_.empty() ? n : n + L" \"" + caption_ + L"\"";
}

std::vector<Control*> ControlImpl::children() const {
  std::vector<Control*> out;
  if (controls_)
    for (ControlImpl* c : controls_->items) out.push_back(c);
  return out;
}

// A popup has no connection point, so point(0) must not be asked for on one.
int ControlImpl::click_sinks() const { return type_ == office::kControlPopup ? 0 : point(0)->sinks(); }

// Raises the click event with the arguments in reverse order: the cancel flag, last in the event's
// signature, is at index 0 and the button at index 1. Sinks write through the pointer into the
// local flag, which Fire reads afterwards. The button is lent for the call without an added
// reference.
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

// One handler for the text members: the field is a template argument, so each table row gets its
// own instance and no lookup by name is needed at run time.
template <std::wstring ControlImpl::*Field>
void ControlImpl::TextField(com::Invocation& call) {
  if (call.putting()) this->*Field = ValueOf(call).AsString();
  else call.Return(com::Variant::Str(this->*Field));
}

// The fields are optional so that a value never put stays distinct from one put as 0; a client
// reads 0 in both cases.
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
void ControlImpl::Index(com::Invocation& call) { call.Return(com::Variant::I4(number_)); }
void ControlImpl::Id(com::Invocation& call) {
  call.Return(com::Variant::I4(type_ == office::kControlPopup ? 30002 : 1));
}
// Serves both Visible and Enabled: a put is accepted without effect and a get gives True, so a
// client cannot hide or disable a control here.
void ControlImpl::Shown(com::Invocation& call) {
  if (!call.putting()) call.Return(com::Variant::Bool(true));
}
// Needs no null check, because the row for it is in the table of popups alone, and these have
// their collection from the constructor on.
void ControlImpl::PopupControls(com::Invocation& call) { call.Return(com::Variant::Dispatch(controls_->dispatch())); }

// DISPID_VALUE makes Item the default member, so that a client can index the collection directly.
// The number after the parameter names is how many arguments are required: one for Item, none for
// Add.
Controls::Controls(Core* core, const Counted* owner)
    : Fake(core, L"Controls",
           {{L"Add", 1, kMethod, {L"Type", L"Id", L"Parameter", L"Before", L"Temporary"}, 0, Method<&Controls::Add>},
            {L"Item", DISPID_VALUE, kGet | kMethod, {L"Index"}, 1, Method<&Controls::Item>},
            {L"Count", 2, kGet, {}, 0, Method<&Controls::Count>}}),
      owner_(owner) {}

// Appends a popup for the host itself, marked as built in and not temporary; no call is journaled
// for it.
ControlImpl* Controls::AddBuiltIn(const std::wstring& caption) {
  ControlImpl* c = core_->Make<ControlImpl>(office::kControlPopup, false, true, caption);
  items.push_back(c);
  return c;
}

// Type defaults to a button. Of the other arguments only Before and Temporary have an effect.
void Controls::Add(com::Invocation& call) {
  const com::CallArgs& a = call.args();
  long type = a.has(0) ? a.Long(0) : office::kControlButton;
  if (type != office::kControlButton && type != office::kControlPopup)
    throw com::Error(kExcelError, L"This control type is not supported");
  size_t at = items.size();
  if (a.has(3)) {
    long before = a.Long(3);
    // Before counts from 1 and may be one past the end. With nine menus, 9 puts the control in
    // front of the last one, 10 appends it and 11 is refused.
    if (before < 1 || size_t(before) > items.size() + 1) throw com::Error(kExcelError, L"Invalid index");
    at = size_t(before - 1);
  }
  bool temporary = a.has(4) && a.Bool(4);
  // Made after the arguments are checked, so a refused Add leaves no object behind and uses up no
  // control number.
  ControlImpl* c = core_->Make<ControlImpl>(type, temporary, false, L"");
  items.insert(items.begin() + long(at), c);
  // Kept in order of creation across all bars and popups, whatever position Before gave the
  // button.
  if (type == office::kControlButton) core_->added_buttons.push_back(c);
  call.Return(com::Variant::Dispatch(c->dispatch()));
}

// Positions count from 1: with nine items, 0 and 10 are refused and 9 gives the last.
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
  // Gives the bar a collection of its own, which starts empty and refers back to the bar as its
  // owner.
  controls = core->Make<Controls>(this);
}

void CommandBar::GetControls(com::Invocation& call) { call.Return(com::Variant::Dispatch(controls->dispatch())); }
void CommandBar::GetName(com::Invocation& call) { call.Return(com::Variant::Str(name_)); }
void CommandBar::GetIndex(com::Invocation& call) { call.Return(com::Variant::I4(index_)); }

CommandBars::CommandBars(Core* core)
    : Fake(core, L"CommandBars",
           {{L"Item", DISPID_VALUE, kGet | kMethod, {L"Index"}, 1, Method<&CommandBars::Item>},
            {L"Count", 1, kGet, {}, 0, Method<&CommandBars::Count>}}) {
  const wchar_t* names[] = {L"Worksheet Menu Bar", L"Chart Menu Bar", L"Standard", L"Formatting"};
  // The index is worked out from the size before the bar is added, so the bars are numbered 1 to 4
  // in the order of the names.
  for (const wchar_t* n : names) bars.push_back(core->Make<CommandBar>(n, int(bars.size() + 1)));
  // The menus go into the first bar, which Host takes as its menu bar, so the order of the names
  // above matters.
  for (const wchar_t* menu : {L"&File", L"&Edit", L"&View", L"&Insert", L"F&ormat", L"&Tools", L"&Data",
                              L"&Window", L"&Help"})
    bars[0]->controls->AddBuiltIn(menu);
}

void CommandBars::Count(com::Invocation& call) { call.Return(com::Variant::I4(long(bars.size()))); }

void CommandBars::Item(com::Invocation& call) {
  const com::CallArgs& a = call.args();
  VARIANT* index = a[0];
  // A string, direct or by reference, is looked up as a bar's name without regard to case;
  // anything else is converted to a position counted from 1.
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

// ---- The sheets' OLE objects ------------------------------------------------------------------

OleObjectImpl::OleObjectImpl(Core* core, std::wstring name, std::wstring class_type, std::wstring sheet)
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
      class_type_(std::move(class_type)),
      sheet_(std::move(sheet)) {
  // As Excel does, by the class's name: the Shockwave Flash control, the web
  // browser, or a control that keeps what it is given.
  auto is = [&](const wchar_t* prefix) { return SameText(class_type_.substr(0, wcslen(prefix)), prefix); };
  // Matched by prefix and without regard to case, so a class name with a version at its end, such
  // as "Shell.Explorer.2", is recognised too. Each branch sets control_ and exactly one of flash_,
  // browser_ and other_, and the readings below tell the kinds apart by which of these is set. The
  // parameters were moved from, so the members are used here.
  if (is(L"ShockwaveFlash.ShockwaveFlash")) control_ = flash_ = core->Make<FlashControl>(name_);
  else if (is(L"Reelix.Movie")) control_ = flash_ = core->Make<FlashControl>(name_, L"ReelixMovie");
  else if (is(L"Shell.Explorer")) control_ = browser_ = core->Make<BrowserControl>(name_);
  else control_ = other_ = core->Make<EmbeddedControl>(name_);
}

// The Flash control is an EmbeddedControl as well, so both keep their values in the same kind of
// map. A browser, or a member that was never given a value, gives an empty text. The name must
// match in case.
std::wstring OleObjectImpl::control_property(const std::wstring& name) const {
  const EmbeddedControl* c = flash_ ? flash_ : other_;
  if (!c) return L"";
  auto it = c->values.find(name);
  return it == c->values.end() ? L"" : it->second;
}

// Like the three readings after it, this falls back to empty or zero when the object does not hold
// a browser, so a test may ask it of any embedded object.
std::vector<std::wstring> OleObjectImpl::navigations() const {
  return browser_ ? browser_->navigations : std::vector<std::wstring>{};
}
int OleObjectImpl::busy_readings() const { return browser_ ? browser_->busy_readings : 0; }
int OleObjectImpl::document_opens() const { return browser_ ? browser_->document->opens : 0; }
std::vector<std::wstring> OleObjectImpl::page() const {
  return browser_ ? browser_->document->lines : std::vector<std::wstring>{};
}

// Left, Top, Width and Height share this handler. A put stores the number as given, with no check
// of its range.
template <double OleObjectImpl::*Field>
void OleObjectImpl::NumberField(com::Invocation& call) {
  if (call.putting()) this->*Field = ValueOf(call).AsDouble();
  else call.Return(com::Variant::R8(this->*Field));
}

// Handles the put as well. A new name is not checked against the other objects; when two share a
// name, OleObjects::Find gives the one added first.
void OleObjectImpl::GetName(com::Invocation& call) {
  if (call.putting()) name_ = ValueOf(call).AsString();
  else call.Return(com::Variant::Str(name_));
}

// The selection becomes this object whatever Replace says. It stays so until another object is
// selected or Host::set_active_sheet clears it.
void OleObjectImpl::Select(com::Invocation& call) {
  core_->selection = this;
  call.Return(com::Variant::Bool(true));
}

// The constructor sets control_ in each of its branches, so there is a control to give back for
// any class name.
void OleObjectImpl::ControlObject(com::Invocation& call) { call.Return(com::Variant::Dispatch(control_->dispatch())); }

void OleObjectImpl::Visible(com::Invocation& call) {
  if (call.putting()) visible_ = ValueOf(call).AsBool();
  else call.Return(com::Variant::Bool(visible_));
}

void OleObjectImpl::ProgId(com::Invocation& call) { call.Return(com::Variant::Str(class_type_)); }

OleObjects::OleObjects(Core* core, Worksheet* sheet)
    : Fake(core, L"OLEObjects",
           {{L"Add", 1, kMethod,
             {L"ClassType", L"FileName", L"Link", L"DisplayAsIcon", L"IconFileName", L"IconIndex", L"IconLabel",
              L"Left", L"Top", L"Width", L"Height"},
             0, Method<&OleObjects::Add>},
            {L"Item", DISPID_VALUE, kGet | kMethod, {L"Index"}, 1, Method<&OleObjects::Item>},
            {L"Count", 2, kGet, {}, 0, Method<&OleObjects::Count>}}),
      sheet_(sheet) {}

// The first sheet's collection keeps the name it had when the host had one sheet.
std::wstring OleObjects::Name() const {
  // The second sheet's collection is therefore "OLEObjects of Sheet2", which keeps the two apart
  // in the journal.
  return sheet_->index() == 1 ? L"OLEObjects" : L"OLEObjects of " + sheet_->sheet_name();
}

// Serves both OleObjects::Item and Worksheet.OLEObjects with an index. A string is compared with
// the names, anything else is a position counted from 1. No match gives null, which the callers
// turn into an error.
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

// The order of the checks decides which error a client sees: on a protected sheet the protection
// is reported even when ActiveX is refused too. They come before the object is made, so a refused
// Add does not advance the shape counter.
void OleObjects::Add(com::Invocation& call) {
  const com::CallArgs& a = call.args();
  if (sheet_->is_protected)
    throw com::Error(kExcelError, L"The sheet is protected: Add method of OLEObjects class failed");
  // Excel's own text where ActiveX controls are blocked.
  if (core_->activex_refused) throw com::Error(kExcelError, L"Cannot insert object.");
  if (!a.has(0)) throw com::Error(kExcelError, L"Cannot insert an object without a class");
  std::wstring cls = a.String(0);
  // Excel names embedded objects "Object 1", "Object 2", ... in the order they come.
  OleObjectImpl* o =
      core_->Make<OleObjectImpl>(L"Object " + std::to_wstring(sheet_->next_shape++), cls, sheet_->sheet_name());
  // The indexes follow the parameter names in the table, where 7 is Left and 10 is Height. An
  // argument left out leaves the field at its initial value.
  if (a.has(7)) o->left_ = a.Double(7);
  if (a.has(8)) o->top_ = a.Double(8);
  if (a.has(9)) o->width_ = a.Double(9);
  if (a.has(10)) o->height_ = a.Double(10);
  // The object goes into two lists: the sheet's own, which clients index, and Core's, which
  // collects the objects of both sheets in order of creation for the tests.
  items.push_back(o);
  core_->oles.push_back(o);
  call.Return(com::Variant::Dispatch(o->dispatch()));
}

void OleObjects::Item(com::Invocation& call) {
  OleObjectImpl* o = Find(*call.args()[0]);
  if (!o) throw com::Error(kExcelError, L"Unable to get the OLEObjects property of the Worksheet class");
  call.Return(com::Variant::Dispatch(o->dispatch()));
}

void OleObjects::Count(com::Invocation& call) { call.Return(com::Variant::I4(long(items.size()))); }

// ---- Pictures ----------------------------------------------------------------------------

namespace {

// A picture file larger than this is refused rather than read.
constexpr LONGLONG kMaxPictureBytes = 256LL << 20;

// Why AddPicture refuses, in the words Excel uses for a method that failed.
[[noreturn]] void RefusePicture(const std::wstring& why) {
  // Does not return, and its callers count on that: ReadPicture uses the file handle straight
  // after its check, with no branch around it.
  throw com::Error(kExcelError, L"Unable to get the AddPicture property of the Shapes class: " + why);
}

// A format Excel takes as a picture, by its first bytes.
bool IsPicture(const std::vector<unsigned char>& b) {
  // The size is compared first, so a file shorter than the signature is turned down without
  // reading past its end.
  auto starts = [&](std::initializer_list<unsigned char> sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
  };
  // Looks at the signature alone. The rest of the file is not decoded, so a picture cut off after
  // its first bytes still passes.
  return starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}) ||
         starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) || starts({0xFF, 0xD8, 0xFF}) ||
         starts({'B', 'M'});
}

// The whole file, read now as Excel embeds it, so that the caller may delete it right
// after. Shared for reading only: a file still open for writing cannot be read.
std::vector<unsigned char> ReadPicture(const std::wstring& path) {
  const std::wstring quoted = L"\"" + path + L"\"";
  win::UniqueHandle file = win::OpenedFile(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Takes the error code as an argument so that it is fetched before the message is built, since
  // building it may call functions that change the last error. Codes that mean the path leads
  // nowhere share one text; others, such as a sharing violation, carry the system's description.
  auto failed = [&](DWORD err) {
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME ||
        err == ERROR_BAD_NETPATH || err == ERROR_INVALID_DRIVE)
      RefusePicture(L"the specified file wasn't found: " + quoted);
    RefusePicture(L"the file " + quoted + L" cannot be read: " + com::DescribeHResult(HRESULT_FROM_WIN32(err)));
  };
  if (!file) failed(GetLastError());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) failed(GetLastError());
  // Checked before the buffer is allocated. The limit is 256 * 1,048,576 = 268,435,456 bytes, and
  // a file of exactly that size is still taken.
  if (size.QuadPart > kMaxPictureBytes) RefusePicture(L"the file " + quoted + L" is too large for a picture");
  std::vector<unsigned char> bytes(size_t(size.QuadPart));
  size_t got = 0;
  // ReadFile may return less than was asked for, so the loop goes on until the buffer is full.
  // Each request is at most 1 MiB: a file of 2.5 MiB takes three when each is met in full.
  while (got < bytes.size()) {
    DWORD n = 0;
    const DWORD want = DWORD(std::min<size_t>(bytes.size() - got, 1u << 20));
    if (!ReadFile(file.get(), bytes.data() + got, want, &n, nullptr)) failed(GetLastError());
    if (n == 0) break;  // the file became shorter meanwhile
    got += n;
  }
  // Drops the part of the buffer that was never filled. An empty file ends up with no bytes and is
  // refused as not being a picture.
  bytes.resize(got);
  if (!IsPicture(bytes)) RefusePicture(L"the file " + quoted + L" is not a picture");
  return bytes;
}

// msoPicture
constexpr long kShapePicture = 13;

}  // namespace

// Copies the name and geometry out of the picture, so what a client later puts on the shape does
// not change the record in Core's picture list.
ShapeImpl::ShapeImpl(Core* core, const Picture& picture)
    : Fake(core, L"Shape",
           {{L"Name", 1, kGet | kPut, {}, 0, Method<&ShapeImpl::GetName>},
            {L"Left", 2, kGet | kPut, {}, 0, Method<&ShapeImpl::NumberField<&ShapeImpl::left_>>},
            {L"Top", 3, kGet | kPut, {}, 0, Method<&ShapeImpl::NumberField<&ShapeImpl::top_>>},
            {L"Width", 4, kGet | kPut, {}, 0, Method<&ShapeImpl::NumberField<&ShapeImpl::width_>>},
            {L"Height", 5, kGet | kPut, {}, 0, Method<&ShapeImpl::NumberField<&ShapeImpl::height_>>},
            {L"Type", 6, kGet, {}, 0, Method<&ShapeImpl::Type>},
            {L"Select", 7, kMethod, {L"Replace"}, 0, Method<&ShapeImpl::Select>}}),
      name_(picture.name),
      left_(picture.left),
      top_(picture.top),
      width_(picture.width),
      height_(picture.height) {}

template <double ShapeImpl::*Field>
void ShapeImpl::NumberField(com::Invocation& call) {
  if (call.putting()) this->*Field = ValueOf(call).AsDouble();
  else call.Return(com::Variant::R8(this->*Field));
}

// After a put, Shapes::Item finds the shape by its new name, while Host::pictures still shows the
// name it was inserted under.
void ShapeImpl::GetName(com::Invocation& call) {
  if (call.putting()) name_ = ValueOf(call).AsString();
  else call.Return(com::Variant::Str(name_));
}

void ShapeImpl::Type(com::Invocation& call) { call.Return(com::Variant::I4(kShapePicture)); }

// Takes the place of whatever was selected, embedded objects included, since Core has one
// selection for the whole application.
void ShapeImpl::Select(com::Invocation& call) {
  core_->selection = this;
  call.Return(com::Variant::Bool(true));
}

Shapes::Shapes(Core* core, Worksheet* sheet)
    : Fake(core, L"Shapes",
           {{L"AddPicture", 1, kMethod,
             {L"Filename", L"LinkToFile", L"SaveWithDocument", L"Left", L"Top", L"Width", L"Height"}, 7,
             Method<&Shapes::AddPicture>},
            {L"Item", DISPID_VALUE, kGet | kMethod, {L"Index"}, 1, Method<&Shapes::Item>},
            {L"Count", 2, kGet, {}, 0, Method<&Shapes::Count>}}),
      sheet_(sheet) {}

std::wstring Shapes::Name() const {
  return sheet_->index() == 1 ? L"Shapes" : L"Shapes of " + sheet_->sheet_name();
}

// Every argument is required, as in Excel; the two flags are MsoTriState values
// (True, msoTrue -1, msoCTrue 1, or text that reads as one), the geometry in points.
void Shapes::AddPicture(com::Invocation& call) {
  const com::CallArgs& a = call.args();
  Picture p;
  // The arguments are converted before anything else is checked, so one that cannot be converted
  // is reported even on a protected sheet.
  p.filename = a.String(0);
  p.link_to_file = a.Bool(1);
  p.save_with_document = a.Bool(2);
  p.left = a.Double(3);
  p.top = a.Double(4);
  p.width = a.Double(5);
  p.height = a.Double(6);
  if (sheet_->is_protected) RefusePicture(L"the sheet is protected");
  // With both flags off the picture would have no source at all: neither a link to the file nor a
  // stored copy.
  if (!p.link_to_file && !p.save_with_document)
    RefusePicture(L"a picture neither linked to its file nor saved with the document");
  // Read even when the picture is merely linked, so a missing or unreadable file is refused in
  // either case. It comes before the name is given, so a refused file uses up no number.
  p.bytes = ReadPicture(p.filename);
  // The counter is the sheet's own and is shared with its embedded objects: a picture inserted
  // right after "Object 1" becomes "Picture 2".
  p.name = L"Picture " + std::to_wstring(sheet_->next_shape++);
  p.sheet = sheet_->sheet_name();
  // Has to come before the picture is moved into Core's list, because the shape copies its name
  // and geometry from it.
  ShapeImpl* shape = core_->Make<ShapeImpl>(p);
  items.push_back(shape);
  core_->pictures.push_back(std::move(p));
  call.Return(com::Variant::Dispatch(shape->dispatch()));
}

// Accepts a name or a position counted from 1. The search by name does not stop at the first
// match, so among shapes of the same name the one added last is given.
void Shapes::Item(com::Invocation& call) {
  com::Variant index(*call.args()[0]);
  ShapeImpl* found = nullptr;
  if (index.vt() == VT_BSTR || index.vt() == (VT_BYREF | VT_BSTR)) {
    std::wstring name = index.AsString();
    for (ShapeImpl* s : items)
      if (SameText(s->name(), name)) found = s;
  } else {
    long i = index.AsLong();
    if (i >= 1 && size_t(i) <= items.size()) found = items[size_t(i - 1)];
  }
  if (!found) throw com::Error(kExcelError, L"The item with the specified name wasn't found.");
  call.Return(com::Variant::Dispatch(found->dispatch()));
}

void Shapes::Count(com::Invocation& call) { call.Return(com::Variant::I4(long(items.size()))); }

// ---- The worksheets ----------------------------------------------------------------------

Worksheet::Worksheet(Core* core, int index)
    : Fake(core, L"Worksheet",
           {{L"Name", 1, kGet, {}, 0, Method<&Worksheet::GetName>},
            {L"OLEObjects", 2, kGet | kMethod, {L"Index"}, 0, Method<&Worksheet::GetOleObjects>},
            {L"Shapes", 3, kGet, {}, 0, Method<&Worksheet::GetShapes>},
            {L"ProtectContents", 4, kGet, {}, 0, Method<&Worksheet::ProtectContents>},
            {L"Index", 5, kGet, {}, 0, Method<&Worksheet::GetIndex>}}),
      index_(index) {
  // Both collections keep a pointer to this sheet and ask it for its index, name and protection.
  // index_ is already set when they are made.
  objects = core->Make<OleObjects>(this);
  shapes = core->Make<Shapes>(this);
}

void Worksheet::GetName(com::Invocation& call) { call.Return(com::Variant::Str(sheet_name())); }
void Worksheet::GetIndex(com::Invocation& call) { call.Return(com::Variant::I4(index_)); }
void Worksheet::GetShapes(com::Invocation& call) { call.Return(com::Variant::Dispatch(shapes->dispatch())); }
// The same flag makes OleObjects::Add and Shapes::AddPicture refuse, so a client that reads it
// first learns whether an insertion can work.
void Worksheet::ProtectContents(com::Invocation& call) { call.Return(com::Variant::Bool(is_protected)); }

// The collection, or with an index one of its objects.
void Worksheet::GetOleObjects(com::Invocation& call) {
  const com::CallArgs& a = call.args();
  // The member is both a property and a method, so a client may read the collection and index it
  // afterwards, or pass the index here directly.
  if (!a.has(0)) return call.Return(com::Variant::Dispatch(objects->dispatch()));
  OleObjectImpl* o = objects->Find(*a[0]);
  if (!o) throw com::Error(kExcelError, L"Unable to get the OLEObjects property of the Worksheet class");
  call.Return(com::Variant::Dispatch(o->dispatch()));
}

// Stands for the active cell. Its position is read from Core at each call, so a change by
// Host::set_active_cell shows at once in a Range the client already holds.
Range::Range(Core* core)
    : Fake(core, L"Range",
           {{L"Top", 1, kGet, {}, 0, Method<&Range::Top>},
            {L"Left", 2, kGet, {}, 0, Method<&Range::Left>},
            {L"Address", 3, kGet, {}, 0, Method<&Range::Address>},
            {L"Name", 4, kGet, {}, 0, Method<&Range::GetName>}}) {}

void Range::Top(com::Invocation& call) { call.Return(com::Variant::R8(core_->cell_top)); }
void Range::Left(com::Invocation& call) { call.Return(com::Variant::R8(core_->cell_left)); }
// Fixed, and not derived from the position that Top and Left report.
void Range::Address(com::Invocation& call) { call.Return(com::Variant::Str(L"$B$3")); }
// With no object selected, Selection gives the cell, so a client that reads the selection's name
// must be ready for this error.
void Range::GetName(com::Invocation&) { throw com::Error(kExcelError, L"A range has no name here"); }

// ---- Workbooks, the add-in object and the application ------------------------------------

Workbook::Workbook(Core* core, std::wstring name)
    : Fake(core, L"Workbook",
           {{L"Name", 1, kGet, {}, 0, Method<&Workbook::GetName>},
            {L"FullName", 2, kGet, {}, 0, Method<&Workbook::FullName>}}),
      name_(std::move(name)) {}

void Workbook::GetName(com::Invocation& call) { call.Return(com::Variant::Str(name_)); }
// Puts a fixed folder in front of the name; no file has to exist there.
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
// A put changes the flag that later gets return and does nothing more: no add-in is loaded or
// unloaded by it.
void ComAddIn::Connected(com::Invocation& call) {
  if (call.putting()) connected_ = ValueOf(call).AsBool();
  else call.Return(com::Variant::Bool(connected_));
}
// Answers with a null object, as for an add-in that exposes none, so the call succeeds but the
// client has to test what it gets.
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
            {L"Selection", 7, kGet, {}, 0, Method<&Application::Selection>},
            {L"StatusBar", 8, kGet | kPut, {}, 0, Method<&Application::StatusBar>}}) {
  // Must stay the first point added, because CloseWorkbook fires on point(0).
  AddPoint(office::DIID_AppEvents, L"AppEvents");
  // Made in the constructor because Host takes the menu bar from the first of these bars as soon
  // as the application exists.
  bars = core->Make<CommandBars>();
}

// Lets a client query for Excel's application interface and receive the same IDispatch. With the
// interface switched off in Core, QueryInterface ends in E_NOINTERFACE. The cast is needed because
// the result passes through void*, which would otherwise lose the adjustment to the right base.
void* Application::Extra(REFIID iid) {
  if (iid == office::IID_ExcelApplication && core_->excel_interface) return static_cast<IDispatch*>(this);
  return nullptr;
}

void Application::Version(com::Invocation& call) { call.Return(com::Variant::Str(core_->version)); }
void Application::GetName(com::Invocation& call) { call.Return(com::Variant::Str(L"Microsoft Excel")); }
void Application::GetCommandBars(com::Invocation& call) { call.Return(com::Variant::Dispatch(bars->dispatch())); }
// The chosen file's name, or False when the dialog was cancelled.
void Application::GetOpenFilename(com::Invocation& call) {
  call.Return(core_->open_filename ? com::Variant::Str(*core_->open_filename) : com::Variant::Bool(false));
}
void Application::ActiveCell(com::Invocation& call) { call.Return(com::Variant::Dispatch(core_->cell->dispatch())); }
void Application::ActiveSheet(com::Invocation& call) {
  call.Return(com::Variant::Dispatch(core_->sheet->dispatch()));
}
// The selected object, or the active cell when none is.
void Application::Selection(com::Invocation& call) {
  // The cell stands in whenever the selection is null, so the result is an object in either case.
  call.Return(com::Variant::Dispatch((core_->selection ? core_->selection : core_->cell)->dispatch()));
}

// Excel's own status bar reads False; a put of False gives it back, any other value
// is shown as text.
void Application::StatusBar(com::Invocation& call) {
  if (!call.putting())
    return call.Return(core_->status_bar ? com::Variant::Str(*core_->status_bar) : com::Variant::Bool(false));
  const VARIANT* v = call.args().value();
  // Looks through one level of by-reference VARIANT, so that a False wrapped in it is recognised
  // as well.
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  // Only a Boolean False gives the bar back. The number 0 is not taken for it and is shown as
  // text, and so is True.
  const bool give_back = (v->vt == VT_BOOL && v->boolVal == VARIANT_FALSE) ||
                         (v->vt == (VT_BYREF | VT_BOOL) && v->pboolVal && *v->pboolVal == VARIANT_FALSE);
  std::optional<std::wstring> text;
  if (!give_back) text = com::Variant(*v).AsString();
  core_->status_bar = text;
  // Each put is added, including one that repeats the text before it or gives the bar back, so a
  // test can follow the whole sequence.
  core_->status_history.push_back(text);
  // Posted after the new text is in place, so the action finds it when it runs. It runs once the
  // client lets messages through, and giving the bar back posts nothing.
  if (text) core_->Post(Core::kWhenStatusBar);
}

// Raises the event sent before a workbook closes, for a workbook object made for this call. As the
// arguments are reversed, Cancel is at index 0 and the workbook at index 1. A sink that sets the
// flag to true has it reported as `cancel` in the result; nothing is closed here either way.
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
