#include "objects.h"

#include "com/office.h"

namespace testhost {
namespace {

// Excel's own code for a failed method or property of an object.
constexpr HRESULT kExcelError = 0x800A03EC;

com::Variant ValueOf(const com::CallArgs& a) { return com::Variant(*a.value()); }

bool Putting(WORD flags) { return (flags & (kPut | DISPATCH_PROPERTYPUTREF)) != 0; }

std::vector<com::Member> ControlMembers(long type) {
  std::vector<com::Member> m = {
      {L"Caption", 1, kGet | kPut, {}, 0},      {L"Tag", 2, kGet | kPut, {}, 0},
      {L"BeginGroup", 3, kGet | kPut, {}, 0},   {L"Type", 4, kGet, {}, 0},
      {L"Index", 5, kGet, {}, 0},               {L"Id", 6, kGet, {}, 0},
      {L"Parameter", 7, kGet | kPut, {}, 0},    {L"OnAction", 8, kGet | kPut, {}, 0},
      {L"Visible", 9, kGet | kPut, {}, 0},      {L"Enabled", 10, kGet | kPut, {}, 0},
      {L"TooltipText", 11, kGet | kPut, {}, 0},
  };
  if (type == office::kControlPopup) {
    m.push_back({L"Controls", 30, kGet, {}, 0});
  } else {
    m.push_back({L"Style", 20, kGet | kPut, {}, 0});
    m.push_back({L"FaceId", 21, kGet | kPut, {}, 0});
  }
  return m;
}

}  // namespace

// ---- Command bar controls -------------------------------------------------------------

ControlImpl::ControlImpl(Core* core, long type, bool temporary, bool built_in, std::wstring caption)
    : Fake(core, type == office::kControlPopup ? L"Popup" : L"Button", ControlMembers(type)),
      type_(type),
      temporary_(temporary),
      built_in_(built_in),
      number_(core->next_control++),
      caption_(std::move(caption)) {
  if (type_ == office::kControlPopup) controls_ = core->Make<Controls>(this);
  else AddPoint(office::DIID_CommandBarButtonEvents, L"Click events");
}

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

int ControlImpl::click_sinks() const { return type_ == office::kControlPopup ? 0 : point(0)->sinks(); }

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

void ControlImpl::Handle(const com::Member& m, WORD flags, const com::CallArgs& a, com::Variant& out) {
  const bool put = Putting(flags);
  auto text = [&](std::wstring& field) {
    if (put) field = ValueOf(a).AsString();
    else out = com::Variant::Str(field);
  };
  auto number = [&](std::optional<long>& field) {
    if (put) field = ValueOf(a).AsLong();
    else out = com::Variant::I4(field.value_or(0));
  };
  switch (m.id) {
    case 1: return text(caption_);
    case 2: return text(tag_);
    case 3:
      if (put) begin_group_ = ValueOf(a).AsBool();
      else out = com::Variant::Bool(begin_group_);
      return;
    case 4: out = com::Variant::I4(type_); return;
    case 5: out = com::Variant::I4(number_); return;
    case 6: out = com::Variant::I4(type_ == office::kControlPopup ? 30002 : 1); return;
    case 7: return text(parameter_);
    case 8: return text(on_action_);
    case 9:
    case 10:
      if (!put) out = com::Variant::Bool(true);
      return;
    case 11: return text(tooltip_);
    case 20: return number(style_);
    case 21: return number(face_id_);
    case 30: out = com::Variant::Dispatch(controls_->dispatch()); return;
  }
}

Controls::Controls(Core* core, const Counted* owner)
    : Fake(core, L"Controls",
           {{L"Add", 1, kMethod, {L"Type", L"Id", L"Parameter", L"Before", L"Temporary"}, 0},
            {L"Item", DISPID_VALUE, kGet | kMethod, {L"Index"}, 1},
            {L"Count", 2, kGet, {}, 0}}),
      owner_(owner) {}

ControlImpl* Controls::AddBuiltIn(const std::wstring& caption) {
  ControlImpl* c = core_->Make<ControlImpl>(office::kControlPopup, false, true, caption);
  items.push_back(c);
  return c;
}

void Controls::Handle(const com::Member& m, WORD, const com::CallArgs& a, com::Variant& out) {
  switch (m.id) {
    case 1: {
      long type = a.has(0) ? a.Long(0) : office::kControlButton;
      if (type != office::kControlButton && type != office::kControlPopup)
        throw com::Error(kExcelError, L"This control type is not supported");
      size_t at = items.size();
      if (a.has(3)) {
        long before = a.Long(3);
        if (before < 1 || size_t(before) > items.size() + 1) throw com::Error(kExcelError, L"Invalid index");
        at = size_t(before - 1);
      }
      bool temporary = a.has(4) && a.Bool(4);
      ControlImpl* c = core_->Make<ControlImpl>(type, temporary, false, L"");
      items.insert(items.begin() + long(at), c);
      if (type == office::kControlButton) core_->added_buttons.push_back(c);
      out = com::Variant::Dispatch(c->dispatch());
      return;
    }
    case DISPID_VALUE: {
      long i = a.Long(0);
      if (i < 1 || size_t(i) > items.size()) throw com::Error(DISP_E_BADINDEX, L"Invalid index");
      out = com::Variant::Dispatch(items[size_t(i - 1)]->dispatch());
      return;
    }
    case 2: out = com::Variant::I4(long(items.size())); return;
  }
}

CommandBar::CommandBar(Core* core, std::wstring name, int index)
    : Fake(core, L"CommandBar",
           {{L"Controls", 1, kGet, {}, 0}, {L"Name", 2, kGet, {}, 0}, {L"Index", 3, kGet, {}, 0}}),
      name_(std::move(name)),
      index_(index) {
  controls = core->Make<Controls>(this);
}

void CommandBar::Handle(const com::Member& m, WORD, const com::CallArgs&, com::Variant& out) {
  switch (m.id) {
    case 1: out = com::Variant::Dispatch(controls->dispatch()); return;
    case 2: out = com::Variant::Str(name_); return;
    case 3: out = com::Variant::I4(index_); return;
  }
}

CommandBars::CommandBars(Core* core)
    : Fake(core, L"CommandBars",
           {{L"Item", DISPID_VALUE, kGet | kMethod, {L"Index"}, 1}, {L"Count", 1, kGet, {}, 0}}) {
  const wchar_t* names[] = {L"Worksheet Menu Bar", L"Chart Menu Bar", L"Standard", L"Formatting"};
  for (const wchar_t* n : names) bars.push_back(core->Make<CommandBar>(n, int(bars.size() + 1)));
  for (const wchar_t* menu : {L"&File", L"&Edit", L"&View", L"&Insert", L"F&ormat", L"&Tools", L"&Data",
                              L"&Window", L"&Help"})
    bars[0]->controls->AddBuiltIn(menu);
}

void CommandBars::Handle(const com::Member& m, WORD, const com::CallArgs& a, com::Variant& out) {
  if (m.id == 1) {
    out = com::Variant::I4(long(bars.size()));
    return;
  }
  VARIANT* index = a[0];
  if (index->vt == VT_BSTR || index->vt == (VT_BYREF | VT_BSTR)) {
    std::wstring name = a.String(0);
    for (CommandBar* b : bars)
      if (SameText(b->bar_name(), name)) {
        out = com::Variant::Dispatch(b->dispatch());
        return;
      }
    throw com::Error(DISP_E_BADINDEX, L"Invalid index");
  }
  long i = a.Long(0);
  if (i < 1 || size_t(i) > bars.size()) throw com::Error(DISP_E_BADINDEX, L"Invalid index");
  out = com::Variant::Dispatch(bars[size_t(i - 1)]->dispatch());
}

// ---- The active sheet ------------------------------------------------------------------

namespace {
std::vector<com::Member> EmbeddedMembers() {
  std::vector<com::Member> m;
  DISPID id = 1;
  for (const wchar_t* n : {L"Playing", L"Movie", L"EmbedMovie", L"Loop", L"Menu", L"Quality", L"ScaleMode",
                           L"WMode", L"BGColor", L"Navigate", L"Navigate2", L"Busy", L"ReadyState", L"Document",
                           L"Silent", L"Refresh", L"Stop", L"Width", L"Height"})
    m.push_back({n, id++, kGet | kPut | kMethod, {L"Arg1", L"Arg2", L"Arg3", L"Arg4", L"Arg5"}, 0});
  return m;
}
}  // namespace

EmbeddedControl::EmbeddedControl(Core* core, std::wstring owner)
    : Fake(core, L"EmbeddedControl", EmbeddedMembers()), owner_(std::move(owner)) {}

void EmbeddedControl::Handle(const com::Member& m, WORD flags, const com::CallArgs& a, com::Variant& out) {
  if (Putting(flags)) {
    values[m.name] = core_->Text(*a.value());
  } else if (flags & kMethod && a.has(0)) {
    values[m.name] = core_->Text(*a[0]);
  } else {
    auto it = values.find(m.name);
    if (it != values.end()) out = com::Variant::Str(it->second);
  }
}

OleObjectImpl::OleObjectImpl(Core* core, std::wstring name, std::wstring class_type)
    : Fake(core, L"OLEObject",
           {{L"Name", 1, kGet | kPut, {}, 0},
            {L"Select", 2, kMethod, {L"Replace"}, 0},
            {L"Object", 3, kGet, {}, 0},
            {L"Visible", 4, kGet | kPut, {}, 0},
            {L"Left", 5, kGet | kPut, {}, 0},
            {L"Top", 6, kGet | kPut, {}, 0},
            {L"Width", 7, kGet | kPut, {}, 0},
            {L"Height", 8, kGet | kPut, {}, 0},
            {L"progID", 9, kGet, {}, 0}}),
      name_(std::move(name)),
      class_type_(std::move(class_type)) {
  control_ = core->Make<EmbeddedControl>(name_);
}

std::wstring OleObjectImpl::control_property(const std::wstring& name) const {
  auto it = control_->values.find(name);
  return it == control_->values.end() ? L"" : it->second;
}

void OleObjectImpl::Handle(const com::Member& m, WORD flags, const com::CallArgs& a, com::Variant& out) {
  const bool put = Putting(flags);
  auto number = [&](double& field) {
    if (put) field = ValueOf(a).AsDouble();
    else out = com::Variant::R8(field);
  };
  switch (m.id) {
    case 1:
      if (put) name_ = ValueOf(a).AsString();
      else out = com::Variant::Str(name_);
      return;
    case 2: core_->selection = this; out = com::Variant::Bool(true); return;
    case 3: out = com::Variant::Dispatch(control_->dispatch()); return;
    case 4:
      if (put) visible_ = ValueOf(a).AsBool();
      else out = com::Variant::Bool(visible_);
      return;
    case 5: return number(left);
    case 6: return number(top);
    case 7: return number(width);
    case 8: return number(height);
    case 9: out = com::Variant::Str(class_type_); return;
  }
}

OleObjects::OleObjects(Core* core)
    : Fake(core, L"OLEObjects",
           {{L"Add", 1, kMethod,
             {L"ClassType", L"FileName", L"Link", L"DisplayAsIcon", L"IconFileName", L"IconIndex", L"IconLabel",
              L"Left", L"Top", L"Width", L"Height"},
             0},
            {L"Item", DISPID_VALUE, kGet | kMethod, {L"Index"}, 1},
            {L"Count", 2, kGet, {}, 0}}) {}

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

void OleObjects::Handle(const com::Member& m, WORD, const com::CallArgs& a, com::Variant& out) {
  switch (m.id) {
    case 1: {
      if (!a.has(0)) throw com::Error(kExcelError, L"Cannot insert an object without a class");
      std::wstring cls = a.String(0);
      std::wstring base = cls.substr(0, cls.find(L'.'));
      if (SameText(base, L"Shell")) base = L"WebBrowser";
      OleObjectImpl* o = core_->Make<OleObjectImpl>(base + std::to_wstring(core_->next_ole++), cls);
      if (a.has(7)) o->left = a.Double(7);
      if (a.has(8)) o->top = a.Double(8);
      if (a.has(9)) o->width = a.Double(9);
      if (a.has(10)) o->height = a.Double(10);
      items.push_back(o);
      core_->oles.push_back(o);
      out = com::Variant::Dispatch(o->dispatch());
      return;
    }
    case DISPID_VALUE: {
      OleObjectImpl* o = Find(*a[0]);
      if (!o) throw com::Error(kExcelError, L"Unable to get the OLEObjects property of the Worksheet class");
      out = com::Variant::Dispatch(o->dispatch());
      return;
    }
    case 2: out = com::Variant::I4(long(items.size())); return;
  }
}

Worksheet::Worksheet(Core* core)
    : Fake(core, L"Worksheet", {{L"Name", 1, kGet, {}, 0}, {L"OLEObjects", 2, kGet | kMethod, {L"Index"}, 0}}) {
  objects = core->Make<OleObjects>();
}

void Worksheet::Handle(const com::Member& m, WORD, const com::CallArgs& a, com::Variant& out) {
  if (m.id == 1) {
    out = com::Variant::Str(L"Sheet1");
    return;
  }
  if (!a.has(0)) {
    out = com::Variant::Dispatch(objects->dispatch());
    return;
  }
  OleObjectImpl* o = objects->Find(*a[0]);
  if (!o) throw com::Error(kExcelError, L"Unable to get the OLEObjects property of the Worksheet class");
  out = com::Variant::Dispatch(o->dispatch());
}

Range::Range(Core* core)
    : Fake(core, L"Range",
           {{L"Top", 1, kGet, {}, 0}, {L"Left", 2, kGet, {}, 0}, {L"Address", 3, kGet, {}, 0},
            {L"Name", 4, kGet, {}, 0}}) {}

void Range::Handle(const com::Member& m, WORD, const com::CallArgs&, com::Variant& out) {
  switch (m.id) {
    case 1: out = com::Variant::R8(core_->cell_top); return;
    case 2: out = com::Variant::R8(core_->cell_left); return;
    case 3: out = com::Variant::Str(L"$B$3"); return;
    case 4: throw com::Error(kExcelError, L"A range has no name here");
  }
}

// ---- Workbooks, the add-in object and the application ------------------------------------

Workbook::Workbook(Core* core, std::wstring name)
    : Fake(core, L"Workbook", {{L"Name", 1, kGet, {}, 0}, {L"FullName", 2, kGet, {}, 0}}), name_(std::move(name)) {}

void Workbook::Handle(const com::Member& m, WORD, const com::CallArgs&, com::Variant& out) {
  out = com::Variant::Str(m.id == 1 ? name_ : L"C:\\Users\\Public\\Documents\\" + name_);
}

ComAddIn::ComAddIn(Core* core)
    : Fake(core, L"COMAddIn",
           {{L"ProgId", 1, kGet, {}, 0},
            {L"Description", 2, kGet, {}, 0},
            {L"Connect", 3, kGet | kPut, {}, 0},
            {L"Object", 4, kGet, {}, 0},
            {L"Guid", 5, kGet, {}, 0}}) {}

void ComAddIn::Handle(const com::Member& m, WORD flags, const com::CallArgs& a, com::Variant& out) {
  switch (m.id) {
    case 1: out = com::Variant::Str(L"Corvane.Connect"); return;
    case 2: out = com::Variant::Str(L"Corvane工具"); return;
    case 3:
      if (Putting(flags)) connected_ = ValueOf(a).AsBool();
      else out = com::Variant::Bool(connected_);
      return;
    case 4: out = com::Variant::Dispatch(nullptr); return;
    case 5: out = com::Variant::Str(L"{6E1B7C21-3F4A-4C8E-9B21-5A7D0C3E8F01}"); return;
  }
}

Application::Application(Core* core)
    : Fake(core, L"Application",
           {{L"Version", 1, kGet, {}, 0},
            {L"Name", 2, kGet, {}, 0},
            {L"CommandBars", 3, kGet, {}, 0},
            {L"GetOpenFilename", 4, kMethod, {L"FileFilter", L"FilterIndex", L"Title", L"ButtonText", L"MultiSelect"}, 0},
            {L"ActiveCell", 5, kGet, {}, 0},
            {L"ActiveSheet", 6, kGet, {}, 0},
            {L"Selection", 7, kGet, {}, 0}}) {
  AddPoint(office::DIID_AppEvents, L"AppEvents");
  bars = core->Make<CommandBars>();
}

void* Application::Extra(REFIID iid) {
  if (iid == office::IID_ExcelApplication && core_->excel_interface) return static_cast<IDispatch*>(this);
  return nullptr;
}

void Application::Handle(const com::Member& m, WORD, const com::CallArgs&, com::Variant& out) {
  switch (m.id) {
    case 1: out = com::Variant::Str(core_->version); return;
    case 2: out = com::Variant::Str(L"Microsoft Excel"); return;
    case 3: out = com::Variant::Dispatch(bars->dispatch()); return;
    case 4:
      out = core_->open_filename ? com::Variant::Str(*core_->open_filename) : com::Variant::Bool(false);
      return;
    case 5: out = com::Variant::Dispatch(core_->cell->dispatch()); return;
    case 6: out = com::Variant::Dispatch(core_->sheet->dispatch()); return;
    case 7: out = com::Variant::Dispatch((core_->selection ? core_->selection : core_->cell)->dispatch()); return;
  }
}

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
