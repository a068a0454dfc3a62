/*
 * Carries out the calls that clients make on host objects and remembers them for the tests.
 * Fake::Invoke resolves a call against the member table, journals it, lets a due fault stand in
 * for the handler and otherwise runs the handler. The journal entry is written before the outcome
 * is known, and its result is filled in later through the index Record returned. Connection points
 * hold the clients' sinks and fire events on them, while a message-only window runs one-time
 * actions from the thread's queue. Core owns the objects made with Make; clients' references are
 * counted but free nothing.
 */
#include "core.h"

#include <cstdio>

#include "com/bstr.h"
#include "com/office.h"

namespace testhost {

// Ordinal comparison that ignores case, so it does not depend on the user's locale: "sheet1"
// equals "Sheet1".
bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// Gives for example "Worksheet.Name get()"; a failed call gets its code appended, as in " ->
// 0x800A03EC".
std::wstring Call::Text() const {
  std::wstring t = type + L"." + member + L" " + kind + L"(";
  for (size_t i = 0; i < args.size(); ++i) t += (i ? L", " : L"") + args[i];
  t += L")";
  if (FAILED(result)) {
    wchar_t buf[24];
    swprintf(buf, 24, L" -> 0x%08lX", static_cast<unsigned long>(result));
    t += buf;
  }
  return t;
}

// DISPPARAMS holds arguments last first, with the named ones at the front. With cArgs 3 and
// cNamedArgs 1, the positional arguments are read from index 2 and then 1, and index 0 is the
// named one. The value of a property put is held back so that it comes last in the text.
std::vector<std::wstring> ArgsText(const Core& core, const com::Member* m, const DISPPARAMS* dp) {
  std::vector<std::wstring> out;
  if (!dp || !dp->rgvarg) return out;
  UINT positional = dp->cArgs - dp->cNamedArgs;
  for (UINT i = 0; i < positional; ++i) out.push_back(core.Text(dp->rgvarg[dp->cArgs - 1 - i]));
  std::wstring value;
  bool has_value = false;
  for (UINT n = 0; n < dp->cNamedArgs; ++n) {
    DISPID id = dp->rgdispidNamedArgs[n];
    if (id == DISPID_PROPERTYPUT) {
      value = core.Text(dp->rgvarg[n]);
      has_value = true;
      continue;
    }
    // A named argument's id is its index in the member's parameter list; an id outside the list is
    // shown as a number, such as "#7".
    std::wstring name = m && id >= 0 && size_t(id) < m->params.size() ? m->params[size_t(id)]
                                                                        : L"#" + std::to_wstring(id);
    out.push_back(name + L":=" + core.Text(dp->rgvarg[n]));
  }
  if (has_value) out.push_back(value);
  return out;
}

// ---- Core ---------------------------------------------------------------------------

Core::~Core() {
  // Must come first: the pump window keeps a raw pointer to this Core, so it has to be gone before
  // the members are.
  StopPosted();
  if (abandoned_)
    for (auto& o : objects_) o.release();  // still referenced by a client: never freed
}

// Returns an index and not a reference, because a handler may cause further calls whose entries
// make the vector reallocate. The index holds until ClearJournal.
size_t Core::Record(Call c) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  c.ticks = now.QuadPart;
  c.thread = GetCurrentThreadId();
  journal_.push_back(std::move(c));
  return journal_.size() - 1;
}

// Counts the call for each matching fault until one is due, and that one ends the search, so later
// faults for the same target do not count this call. Occurrence 0 is due on every match,
// occurrence 2 on the second alone. The pointer leads into faults_ and lasts until that list
// changes.
const Fault* Core::Match(const std::wstring& target) {
  for (FaultState& f : faults_) {
    if (!SameText(f.fault.target, target)) continue;
    ++f.seen;
    if (f.fault.occurrence == 0 || f.seen == f.fault.occurrence) return &f.fault;
  }
  return nullptr;
}

namespace {
constexpr UINT kRunPosted = WM_APP + 0x51;  // wParam: the Trigger
const wchar_t kPumpClass[] = L"TessalyTestHostPump";
}  // namespace

LRESULT CALLBACK Core::PumpProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kRunPosted || wp >= kTriggers) return DefWindowProcW(w, msg, wp, lp);
  auto* core = reinterpret_cast<Core*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  const auto t = Trigger(wp);
  // StopPosted clears the flags, so a message that no longer has a pending action does nothing.
  if (!core || !core->posted_[t]) return 0;
  // The action is taken out and its flag cleared before it runs, so that it may set and post a new
  // action of the same kind itself.
  std::function<void()> action = std::move(core->action(t));
  core->action(t) = nullptr;
  core->posted_[t] = false;
  if (action) action();
  return 0;
}

// The flag stays set until the message is handled, so several triggers in a row lead to one
// message. The window is made at first need by the calling thread, and it is that thread's message
// loop that runs the action.
void Core::Post(Trigger t) {
  if (!action(t) || posted_[t]) return;
  if (!pump_window_) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Core::PumpProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kPumpClass;
    RegisterClassW(&wc);  // fails harmlessly when a host of this process registered it
    pump_window_ = CreateWindowExW(0, kPumpClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!pump_window_) return;
    // Has to be set before the first post, since PumpProc ignores a message when it finds no Core
    // here.
    SetWindowLongPtrW(pump_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  posted_[t] = PostMessageW(pump_window_, kRunPosted, WPARAM(t), 0) != FALSE;
}

void Core::StopPosted() {
  while_busy = nullptr;
  when_status_bar = nullptr;
  for (bool& p : posted_) p = false;
  if (pump_window_) DestroyWindow(pump_window_);
  pump_window_ = nullptr;
}

// Recognises pointers to the host's own objects; a client's object gives an empty name.
std::wstring Core::NameOf(const void* p) const {
  for (const auto& o : objects_)
    if (o->Owns(p)) return o->Name();
  return L"";
}

std::wstring Core::Text(const VARIANT& v) const {
  const VARIANT* d = &v;
  // Looks through one level of by-reference VARIANT, so that an object passed that way is named
  // too.
  if (d->vt == (VT_BYREF | VT_VARIANT) && d->pvarVal) d = d->pvarVal;
  std::wstring name;
  if ((d->vt == VT_DISPATCH || d->vt == VT_UNKNOWN) && d->punkVal) name = NameOf(d->punkVal);
  return VariantText(v, name);
}

// An object with no references left is still listed when it was released too often.
std::vector<Outstanding> Core::outstanding() const {
  std::vector<Outstanding> out;
  for (const auto& o : objects_)
    if (o->refs() != 0 || o->double_releases() != 0) out.push_back({o->Name(), o->refs(), o->double_releases()});
  return out;
}

// ---- Fake ---------------------------------------------------------------------------

Fake::Fake(Core* core, std::wstring type, std::vector<com::Member> members)
    : Counted(core), type_(std::move(type)), table_(std::move(members)) {}

// The two interface bases lie at different addresses within the object, so a client's pointer may
// equal either.
bool Fake::Owns(const void* p) const {
  return p == static_cast<const IDispatch*>(this) || p == static_cast<const IConnectionPointContainer*>(this);
}

STDMETHODIMP Fake::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown and IDispatch give the same pointer, as COM's identity rule demands. The connection
  // point container is offered once the object has a point, so objects without events refuse it.
  if (iid == IID_IUnknown || iid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
  else if (iid == IID_IConnectionPointContainer && !points_.empty())
    *out = static_cast<IConnectionPointContainer*>(this);
  else if (void* extra = Extra(iid))
    *out = extra;
  if (!*out) return E_NOINTERFACE;
  Ref();
  return S_OK;
}

STDMETHODIMP Fake::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP Fake::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP Fake::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
  HRESULT hr = table_.GetIDsOfNames(names, count, ids);
  // An unknown name never gets as far as Invoke, so it is journaled here; other outcomes of the
  // lookup leave no entry.
  if (hr == DISP_E_UNKNOWNNAME && names && names[0]) {
    com::Firewall(L"testhost", [&] {
      core_->Record({Name(), type_, names[0], L"unknown name", {}, lcid, hr});
    });
  }
  return hr;
}

STDMETHODIMP Fake::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO* excep, UINT* arg_err) {
  const com::Member* m = nullptr;
  com::CallArgs args;
  // Resolved before the journal entry is made, because the entry needs the member's name, but
  // judged after it, so that a refused call is journaled as well.
  const HRESULT resolved = table_.Resolve(id, flags, params, args, arg_err, &m);
  HRESULT direct = S_OK;  // a fault that returns a plain code
  HRESULT hr = com::InvokeFirewall(L"Microsoft Excel", excep, arg_err, [&] {
    const wchar_t* kind = (flags & DISPATCH_PROPERTYPUTREF) ? L"putref"
                          : (flags & DISPATCH_PROPERTYPUT)  ? L"put"
                          : (flags & DISPATCH_PROPERTYGET)  ? L"get"
                                                            : L"method";
    std::wstring member = m ? m->name : L"#" + std::to_wstring(id);
    size_t at = core_->Record({Name(), type_, member, kind, ArgsText(*core_, m, params), lcid, S_OK});
    if (FAILED(resolved)) {
      core_->entry(at).result = resolved;
      direct = resolved;
      return;
    }
    if (const Fault* f = core_->Match(type_ + L"." + member)) {
      core_->entry(at).result = f->hr;
      // A DISP_E_EXCEPTION fault is thrown so that its code and description can reach the client
      // through EXCEPINFO; any other code goes back bare by way of `direct`.
      if (f->hr == DISP_E_EXCEPTION) throw com::Error(f->scode, f->description, L"Microsoft Excel");
      direct = f->hr;
      return;
    }
    com::Variant out;
    try {
      com::Invocation call(*m, flags, args, out.ptr());
      com::RunHandler(this, call);
    } catch (const com::Error& e) {
      // Notes the code in the journal, then lets the error go on to the firewall, which turns it
      // into the call's result.
      core_->entry(at).result = e.hr();
      throw;
    }
    // Handed over only after the handler succeeded, so a failed call leaves the caller's result
    // untouched here.
    if (result) *result = out.detach();
  });
  return FAILED(direct) ? direct : hr;
}

STDMETHODIMP Fake::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

ConnectionPoint* Fake::FindPoint(const IID& iid) const {
  for (ConnectionPoint* p : points_)
    if (p->iid() == iid) return p;
  return nullptr;
}

STDMETHODIMP Fake::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ConnectionPoint* p = FindPoint(iid);
  if (!p) return CONNECT_E_NOCONNECTION;
  p->AddRef();
  *out = p;
  return S_OK;
}

// The points keep the order in which they were added, and point(0) is the first; Core owns them.
ConnectionPoint* Fake::AddPoint(const IID& iid, std::wstring name) {
  ConnectionPoint* p = core_->Make<ConnectionPoint>(this, iid, std::move(name));
  points_.push_back(p);
  return p;
}

// ---- ConnectionPoint ------------------------------------------------------------------

ConnectionPoint::ConnectionPoint(Core* core, Fake* owner, const IID& iid, std::wstring name)
    : Counted(core), owner_(owner), iid_(iid), name_(std::move(name)) {}

std::wstring ConnectionPoint::Name() const { return name_ + L" of " + owner_->Name(); }

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IConnectionPoint) return E_NOINTERFACE;
  *out = static_cast<IConnectionPoint*>(this);
  Ref();
  return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  owner_->AddRef();
  *out = owner_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  return com::Firewall(L"testhost", [&] {
    if (cookie) *cookie = 0;
    // The sink's identity, so that a test can tell one sink from another.
    wchar_t who[32] = L"sink null";
    // Any interface of one COM object leads to the same IUnknown pointer, which makes its address
    // usable as a label.
    com::Ptr<IUnknown> identity;
    if (sink && SUCCEEDED(sink->QueryInterface(IID_IUnknown, identity.put_void())))
      swprintf(who, 32, L"sink %p", static_cast<void*>(identity.get()));
    identity.reset();
    size_t at = core_->Record({owner_->Name(), owner_->type(), L"Advise", L"advise", {name_, who}, 0, S_OK});
    auto fail = [&](HRESULT hr) {
      core_->entry(at).result = hr;
      throw com::Error(hr, L"Advise refused");
    };
    if (!sink || !cookie) fail(E_POINTER);
    // Advise has no EXCEPINFO to carry a code, so a DISP_E_EXCEPTION fault fails with its scode
    // instead.
    if (const Fault* f = core_->Match(owner_->type() + L".Advise")) fail(f->hr == DISP_E_EXCEPTION ? f->scode : f->hr);
    com::Ptr<IDispatch> events;
    // As Office does: the sink must offer the event interface itself.
    if (FAILED(sink->QueryInterface(iid_, events.put_void())) || !events) fail(CONNECT_E_CANNOTCONNECT);
    // Cookies start at 1 and count up, so the 0 stored at the start stands for no connection, and
    // a cookie given up by Unadvise is not handed out next.
    sinks_.push_back({next_cookie_, std::move(events)});
    *cookie = next_cookie_++;
  });
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
  return com::Firewall(L"testhost", [&] {
    size_t at = core_->Record({owner_->Name(), owner_->type(), L"Unadvise", L"unadvise", {name_}, 0, S_OK});
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
      if (it->cookie == cookie) {
        com::Ptr<IDispatch> gone = std::move(it->sink);
        sinks_.erase(it);
        return;  // `gone` releases the sink after the list is consistent
      }
    core_->entry(at).result = CONNECT_E_NOCONNECTION;
    throw com::Error(CONNECT_E_NOCONNECTION, L"No such connection");
  });
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

EventResult ConnectionPoint::Fire(DISPID dispid, std::vector<VARIANT>& rgvarg, VARIANT_BOOL* flag) {
  EventResult r;
  std::vector<com::Ptr<IDispatch>> targets;
  // Works on a copy that holds its own references, because a sink may call Advise or Unadvise
  // while it handles the event.
  for (const Sink& s : sinks_) targets.push_back(s.sink);
  for (const auto& t : targets) {
    DISPPARAMS dp{rgvarg.data(), nullptr, UINT(rgvarg.size()), 0};
    com::Variant result;
    EXCEPINFO ei{};
    UINT arg_err = 0;
    HRESULT hr = t->Invoke(dispid, IID_NULL, 1033, DISPATCH_METHOD, &dp, result.receive(), &ei, &arg_err);
    // The strings in EXCEPINFO belong to the caller; attaching them frees them at the end of the
    // round.
    com::Bstr desc = com::Bstr::attach(ei.bstrDescription), src = com::Bstr::attach(ei.bstrSource),
              help = com::Bstr::attach(ei.bstrHelpFile);
    ++r.sinks;
    // The first failure is the one reported, but the remaining sinks are still called.
    if (FAILED(hr) && SUCCEEDED(r.hr)) {
      r.hr = hr;
      r.description = desc.str();
    }
  }
  // The sinks share one flag through `rgvarg`, so this is the value left after the last of them
  // ran.
  if (flag) r.cancel = *flag != VARIANT_FALSE;
  return r;
}

}  // namespace testhost
