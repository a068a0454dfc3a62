// The machinery shared by every host object: reference counting, the journal, the
// faults, the table-driven IDispatch and the connection points.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com/ptr.h"
#include "com/server.h"
#include "com/variant.h"
#include "testhost/host.h"

namespace testhost {

class Core;

// Counts the references clients hold. A Release at zero frees nothing; it is
// recorded as a double release.
class Counted {
 public:
  explicit Counted(Core* core) : core_(core) {}
  virtual ~Counted() = default;
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

  virtual std::wstring Name() const = 0;
  // True when `p` is one of this object's interface pointers.
  virtual bool Owns(const void* p) const = 0;
  long refs() const { return refs_; }
  int double_releases() const { return double_releases_; }

 protected:
  ULONG Ref() { return ULONG(++refs_); }
  ULONG Unref() {
    if (refs_ <= 0) {
      ++double_releases_;
      return 0;
    }
    return ULONG(--refs_);
  }
  Core* core_;

 private:
  long refs_ = 0;
  int double_releases_ = 0;
};

class Fake;

class ConnectionPoint : public Counted, public IConnectionPoint {
 public:
  ConnectionPoint(Core* core, Fake* owner, const IID& iid, std::wstring name);

  std::wstring Name() const override;
  bool Owns(const void* p) const override { return p == static_cast<const IConnectionPoint*>(this); }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return Ref(); }
  STDMETHODIMP_(ULONG) Release() override { return Unref(); }
  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** out) override;

  const IID& iid() const { return iid_; }
  int sinks() const { return int(sinks_.size()); }
  // Calls `dispid` on every sink with `rgvarg` (already in reverse order).
  EventResult Fire(DISPID dispid, std::vector<VARIANT>& rgvarg, VARIANT_BOOL* flag);

 private:
  struct Sink {
    DWORD cookie;
    com::Ptr<IDispatch> sink;
  };
  Fake* owner_;
  IID iid_;
  std::wstring name_;
  std::vector<Sink> sinks_;
  DWORD next_cookie_ = 1;
};

// A host object: IDispatch through a com::DispatchTable whose rows carry their
// handlers (testhost::Method), and connection points when it raises events.
class Fake : public Counted, public IDispatch, public IConnectionPointContainer {
 public:
  Fake(Core* core, std::wstring type, std::vector<com::Member> members);

  const std::wstring& type() const { return type_; }
  bool Owns(const void* p) const override;
  IDispatch* dispatch() { return this; }
  // The connection point for the events `iid`, or null.
  ConnectionPoint* FindPoint(const IID& iid) const;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return Ref(); }
  STDMETHODIMP_(ULONG) Release() override { return Unref(); }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* arg_err) override;
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

 protected:
  // Further interfaces the object answers for (pointer already of that type), or null.
  virtual void* Extra(REFIID) { return nullptr; }
  ConnectionPoint* AddPoint(const IID& iid, std::wstring name);
  ConnectionPoint* point(size_t i) const { return points_[i]; }

 private:
  std::wstring type_;
  com::DispatchTable table_;
  std::vector<ConnectionPoint*> points_;
};

// The handler of a host object's member: member function `Fn` of a Fake's class,
// run on the Fake once the call has passed the table's checks and the faults.
template <auto Fn>
constexpr com::Handler Method = com::Method<Fn, Fake>;

struct FaultState {
  Fault fault;
  int seen = 0;
};

class Core {
 public:
  ~Core();

  template <typename T, typename... A>
  T* Make(A&&... a) {
    auto p = std::make_unique<T>(this, std::forward<A>(a)...);
    T* raw = p.get();
    objects_.push_back(std::move(p));
    return raw;
  }

  // Journal.
  size_t Record(Call c);
  Call& entry(size_t i) { return journal_[i]; }
  const std::vector<Call>& journal() const { return journal_; }
  void ClearJournal() { journal_.clear(); }

  // The fault for the next call to `target`, if one is due.
  const Fault* Match(const std::wstring& target);
  void AddFault(Fault f) { faults_.push_back({std::move(f), 0}); }
  void ClearFaults() { faults_.clear(); }

  std::wstring Text(const VARIANT& v) const;
  std::wstring NameOf(const void* p) const;
  std::vector<Outstanding> outstanding() const;

  // Host configuration and state read by the objects.
  std::wstring version = L"12.0";
  bool excel_interface = true;
  std::optional<std::wstring> open_filename;
  double cell_top = 30.75, cell_left = 96.0;
  bool activex_refused = false;    // OLEObjects.Add fails as where ActiveX is blocked
  std::vector<bool> browser_busy;  // Busy answers of browsers embedded from now on
  int next_control = 1;
  std::optional<std::wstring> status_bar;  // nullopt: Excel's own (reads False)
  std::vector<std::optional<std::wstring>> status_history;
  std::vector<Picture> pictures;  // what Shapes.AddPicture inserted, on any sheet
  const DWORD thread = GetCurrentThreadId();  // the host's (Excel's) thread

  // Actions run once from this thread's message queue, so that they happen only if
  // the add-in lets messages through: `while_busy` after a browser has answered Busy
  // true, `when_status_bar` after a text was put into the status bar. Post posts the
  // message that runs one (once); StopPosted drops both.
  enum Trigger { kWhileBusy, kWhenStatusBar, kTriggers };
  std::function<void()> while_busy, when_status_bar;
  void Post(Trigger t);
  void StopPosted();

  class Application* app = nullptr;
  Fake* addin = nullptr;
  class CommandBar* menu_bar = nullptr;
  std::vector<class Worksheet*> sheets;  // Sheet1, Sheet2
  class Worksheet* sheet = nullptr;      // the active one
  Fake* cell = nullptr;
  Fake* selection = nullptr;  // null: the active cell
  std::vector<Control*> added_buttons;
  std::vector<OleObject*> oles;

  // Objects whose references were never given back are not freed.
  void Abandon() { abandoned_ = true; }

 private:
  std::vector<std::unique_ptr<Counted>> objects_;
  std::vector<Call> journal_;
  std::vector<FaultState> faults_;
  bool abandoned_ = false;
  std::function<void()>& action(Trigger t) { return t == kWhileBusy ? while_busy : when_status_bar; }
  HWND pump_window_ = nullptr;  // receives the messages that run the actions
  bool posted_[kTriggers] = {};
  static LRESULT CALLBACK PumpProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
};

// Journal text of the arguments of one Invoke.
std::vector<std::wstring> ArgsText(const Core& core, const com::Member* m, const DISPPARAMS* dp);
bool SameText(const std::wstring& a, const std::wstring& b);

}  // namespace testhost
