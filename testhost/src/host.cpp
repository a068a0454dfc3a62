#include "testhost/host.h"

#include "com/office.h"
#include "objects.h"

namespace testhost {

Host::Host(std::wstring version) : core_(std::make_shared<Core>()) {
  Core& c = *core_;
  c.version = std::move(version);
  c.cell = c.Make<Range>();
  for (int i = 1; i <= 2; ++i) c.sheets.push_back(c.Make<Worksheet>(i));
  c.sheet = c.sheets[0];
  c.addin = c.Make<ComAddIn>();
  c.app = c.Make<Application>();
  c.menu_bar = c.app->bars->bars[0];
}

Host::~Host() {
  core_->StopPosted();
  if (core_->outstanding().empty()) return;
  // A client still holds references: keep every object alive for good, so that a
  // late Release lands on a live object instead of freed memory.
  core_->Abandon();
  new std::shared_ptr<Core>(core_);
}

IDispatch* Host::application() const { return core_->app->dispatch(); }
IDispatch* Host::addin_instance() const { return core_->addin->dispatch(); }

void Host::set_version(std::wstring v) { core_->version = std::move(v); }
const std::wstring& Host::version() const { return core_->version; }
void Host::set_excel_interface(bool offered) { core_->excel_interface = offered; }
void Host::set_open_filename(std::optional<std::wstring> path) { core_->open_filename = std::move(path); }
void Host::set_active_cell(double top, double left) {
  core_->cell_top = top;
  core_->cell_left = left;
}
void Host::set_sheet_protected(bool is_protected) { core_->sheet->is_protected = is_protected; }
void Host::set_sheet_protected(bool is_protected, int index) {
  core_->sheets.at(size_t(index - 1))->is_protected = is_protected;
}
// The selection of the sheet left behind is not the new sheet's: its active cell is.
void Host::set_active_sheet(int index) {
  core_->sheet = core_->sheets.at(size_t(index - 1));
  core_->selection = nullptr;
}
int Host::active_sheet() const { return core_->sheet->index(); }
void Host::set_activex_refused(bool refused) { core_->activex_refused = refused; }
void Host::set_browser_busy(std::vector<bool> answers) { core_->browser_busy = std::move(answers); }
void Host::run_while_busy(std::function<void()> action) { core_->while_busy = std::move(action); }
void Host::run_when_status_bar_set(std::function<void()> action) { core_->when_status_bar = std::move(action); }

std::optional<std::wstring> Host::status_bar() const { return core_->status_bar; }
std::vector<std::optional<std::wstring>> Host::status_bar_history() const { return core_->status_history; }
std::vector<Picture> Host::pictures() const { return core_->pictures; }

const std::vector<Call>& Host::journal() const { return core_->journal(); }
void Host::clear_journal() { core_->ClearJournal(); }

std::vector<Call> Host::calls_to(const std::wstring& target) const {
  std::vector<Call> out;
  // Compares the joined form, such as "Application.Version". The matches are copies, so they
  // outlive clear_journal.
  for (const Call& c : core_->journal())
    if (SameText(c.type + L"." + c.member, target)) out.push_back(c);
  return out;
}

DWORD Host::thread() const { return core_->thread; }

std::vector<Call> Host::calls_off_thread() const {
  std::vector<Call> out;
  for (const Call& c : core_->journal())
    if (c.thread != core_->thread) out.push_back(c);
  return out;
}

void Host::fail(Fault f) { core_->AddFault(std::move(f)); }
void Host::clear_faults() { core_->ClearFaults(); }

std::vector<Control*> Host::menu_bar() const {
  std::vector<Control*> out;
  for (ControlImpl* c : core_->menu_bar->controls->items) out.push_back(c);
  return out;
}

std::vector<Control*> Host::added_buttons() const { return core_->added_buttons; }
std::vector<OleObject*> Host::ole_objects() const { return core_->oles; }

EventResult Host::CloseWorkbook(const std::wstring& name) { return core_->app->CloseWorkbook(name); }

// Core keeps the new workbook after the event, so a sink may hold on to it. This event has no
// by-reference argument, hence the null flag.
EventResult Host::NewWorkbook(const std::wstring& name) {
  constexpr DISPID kDispidNewWorkbook = 0x61D;  // (Wb)
  Workbook* wb = core_->Make<Workbook>(name);
  std::vector<VARIANT> rg(1);
  rg[0].vt = VT_DISPATCH;
  rg[0].pdispVal = wb->dispatch();
  return core_->app->FindPoint(office::DIID_AppEvents)->Fire(kDispidNewWorkbook, rg, nullptr);
}

// The cast gives null for a null button or another kind of Control, and the caller then gets a
// default result.
EventResult Host::Click(Control* button) {
  auto* impl = dynamic_cast<ControlImpl*>(button);
  return impl ? impl->Click() : EventResult{};
}

int Host::application_sinks() const { return core_->app->sinks(); }

std::vector<Outstanding> Host::outstanding() const { return core_->outstanding(); }

// An object X with 2 references and 1 extra Release gives the line "X: 2 references, 1 releases
// too many".
std::wstring Host::DescribeOutstanding() const {
  std::wstring out;
  for (const Outstanding& o : outstanding()) {
    out += o.name + L": " + std::to_wstring(o.refs) + L" references";
    if (o.double_releases) out += L", " + std::to_wstring(o.double_releases) + L" releases too many";
    out += L"\n";
  }
  return out;
}

// Wine sets the key's "pressed since the last call" bit of GetAsyncKeyState for any
// input sent, but delivers the key's messages only to a thread whose shown window
// has the focus. Without one (the host shows no window) the same two messages are
// posted to the calling thread's queue instead, so that a client reading its
// messages sees one press either way.
bool post_escape() {
  INPUT keys[2] = {};
  const UINT scan = MapVirtualKeyW(VK_ESCAPE, MAPVK_VK_TO_VSC);
  for (INPUT& k : keys) {
    k.type = INPUT_KEYBOARD;
    k.ki.wVk = VK_ESCAPE;
    k.ki.wScan = WORD(scan);
  }
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  if (SendInput(2, keys, sizeof(INPUT)) != 2) return false;
  if (GetFocus()) return true;
  const LPARAM down = LPARAM(1 | (scan << 16));
  const LPARAM up = LPARAM(down | (1u << 30) | (1u << 31));
  const DWORD self = GetCurrentThreadId();
  return PostThreadMessageW(self, WM_KEYDOWN, VK_ESCAPE, down) && PostThreadMessageW(self, WM_KEYUP, VK_ESCAPE, up);
}

}  // namespace testhost
