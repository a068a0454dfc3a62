// The contracts between the Windows modules (GUIDs, how the host loads the add-in,
// how calls are made) are in com/README.md: read it before using this library.
// The server side of automation: a table-driven IDispatch for our own classes, the
// exception firewall for every entry point, and module bookkeeping.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "com/error.h"
#include "com/variant.h"

namespace com {

// ---- Module -----------------------------------------------------------------------

// The module's own instance handle (set by DllMain) and its lock count. Every live
// object, window or thread of the module holds a lock; DllCanUnloadNow answers
// S_OK only at zero.
HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE h);
void LockModule();
void UnlockModule();
long ModuleLocks();

class ModuleLock {
 public:
  ModuleLock() { LockModule(); }
  ModuleLock(const ModuleLock&) { LockModule(); }
  ModuleLock& operator=(const ModuleLock&) = default;
  ~ModuleLock() { UnlockModule(); }
};

// Full path of the module's own file.
std::wstring ModulePath();
// The folder of the module's own file ("D:\" at a drive root).
std::wstring ModuleFolder();
// A file beside the module: ModuleFolder(), "\" unless it ends in one, then `name`.
std::wstring ModuleFilePath(const std::wstring& name);

// ---- Firewall ---------------------------------------------------------------------

// What a firewall runs: a reference to any callable (a lambda, a std::function).
// Unlike std::function it never allocates, so passing the body cannot throw before
// the firewall has caught anything. The callable must outlive the call (a lambda
// written in the call does).
class BodyRef {
 public:
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, BodyRef>>>
  BodyRef(F&& f) noexcept
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o) { (*static_cast<std::remove_reference_t<F>*>(o))(); }) {}
  void operator()() const { call_(obj_); }

 private:
  void* obj_;
  void (*call_)(void*);
};

// Runs `body`, turning every C++ exception into an HRESULT: com::Error gives its own
// code, out of memory E_OUTOFMEMORY, anything else E_UNEXPECTED. The description is
// also set as the thread's error info (IErrorInfo) with `source`.
HRESULT Firewall(const wchar_t* source, BodyRef body) noexcept;

// The same for IDispatch::Invoke: a failure fills `excep` (when given) and returns
// DISP_E_EXCEPTION, the original code in excep->scode; codes of the DISP_E_ family
// that describe the call itself (unknown member, bad argument count, type mismatch)
// are returned as they are.
HRESULT InvokeFirewall(const wchar_t* source, EXCEPINFO* excep, UINT* arg_err, BodyRef body) noexcept;

// Thrown by CallArgs' conversions: a wrong argument, reported as DISP_E_TYPEMISMATCH
// (or the given code) with its index, not as an exception of the call.
class ArgError : public Error {
 public:
  ArgError(HRESULT hr, UINT rgvarg_index) : Error(hr, L"Wrong argument"), index_(rgvarg_index) {}
  UINT index() const { return index_; }

 private:
  UINT index_;
};

// Sets the thread's error info (IErrorInfo) to `description`.
void SetErrorInfoText(const wchar_t* source, const std::wstring& description, REFIID iid = IID_NULL);

// ---- Table-driven IDispatch -------------------------------------------------------

class DispatchTable;

// The arguments of one call, in declaration order: null where the caller passed
// none or passed an omitted optional argument.
class CallArgs {
 public:
  size_t size() const { return slots_.size(); }
  // The argument as passed (possibly VT_BYREF), or null when not given.
  VARIANT* operator[](size_t i) const { return i < slots_.size() ? slots_[i].v : nullptr; }
  bool has(size_t i) const { return (*this)[i] != nullptr; }
  // Where argument i stands in DISPPARAMS::rgvarg (for the caller's arg_err).
  UINT position(size_t i) const { return i < slots_.size() ? slots_[i].index : 0; }
  // The value of a property put, or null.
  VARIANT* value() const { return value_.v; }

  // Conversions of argument i (VT_BYREF followed); a value that does not convert
  // throws ArgError(DISP_E_TYPEMISMATCH) naming the argument.
  std::wstring String(size_t i) const;
  double Double(size_t i) const;
  long Long(size_t i) const;
  bool Bool(size_t i) const;
  // The object passed (borrowed, may be null for Nothing); ArgError when no object.
  IDispatch* Dispatch(size_t i) const;
  IDispatch* ValueDispatch() const;  // the same for a property put's value

 private:
  friend class DispatchTable;
  struct Slot {
    VARIANT* v = nullptr;
    UINT index = 0;  // position in DISPPARAMS::rgvarg
  };
  std::vector<Slot> slots_;
  Slot value_;
};

struct Member;

// One call as a member's handler sees it: the member, the kind of call, its
// arguments and the caller's result.
class Invocation {
 public:
  Invocation(const Member& member, WORD flags, const CallArgs& args, VARIANT* result)
      : member_(member), flags_(flags), args_(args), result_(result) {}
  const Member& member() const { return member_; }
  WORD flags() const { return flags_; }
  const CallArgs& args() const { return args_; }
  // A property put or putref (the value is args().value()).
  bool putting() const { return (flags_ & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }
  // Hands `value` to the caller, when the caller asked for a result (in place of
  // what an earlier Return gave).
  void Return(Variant value) {
    if (!result_) return;
    VariantClear(result_);
    *result_ = value.detach();
  }
  // The caller's result slot, or null.
  VARIANT* result() const { return result_; }

 private:
  const Member& member_;
  WORD flags_;
  const CallArgs& args_;
  VARIANT* result_;
};

// What a member runs: `self` is the object the table was invoked for (see
// DispatchTable::Invoke). Failures throw (com::Error, ArgError).
using Handler = void (*)(void* self, Invocation& call);

struct Member {
  const wchar_t* name;
  DISPID id;
  WORD flags;                          // DISPATCH_METHOD and/or DISPATCH_PROPERTYGET/PUT/PUTREF
  std::vector<const wchar_t*> params;  // names of the parameters, in order
  size_t required;                     // how many of them must be given
  Handler handler = nullptr;           // what a call runs
  const void* context = nullptr;       // what the handler needs to know of its row
};

namespace detail {
template <typename M>
struct MethodClass;
template <typename T>
struct MethodClass<void (T::*)(Invocation&)> {
  using type = T;
};
template <typename Self, auto Fn>
void MethodThunk(void* self, Invocation& call) {
  using T = typename MethodClass<decltype(Fn)>::type;
  (static_cast<T*>(static_cast<Self*>(self))->*Fn)(call);
}
}  // namespace detail

// The handler that runs member function `Fn` (void T::Fn(Invocation&)) on the object.
// Self is the type the table is invoked with (T, or a base of T that the object
// really is a T of).
template <auto Fn, typename Self = typename detail::MethodClass<decltype(Fn)>::type>
constexpr Handler Method = &detail::MethodThunk<Self, Fn>;

// Runs the handler of the call's member on `self`, for an object that resolves its
// calls itself (to journal them first, say); DispatchTable::Invoke does all of it.
// `self` must be of the type the handlers were written for (Method's Self). Throws
// what the handler throws; a member without a handler is E_NOTIMPL.
template <typename Self>
void RunHandler(Self* self, Invocation& call) {
  const Member& m = call.member();
  if (!m.handler) throw Error(E_NOTIMPL, std::wstring(m.name) + L" does nothing here");
  m.handler(static_cast<void*>(self), call);
}

// Looks members up by name, ignoring letter case (names in other scripts compare
// exactly), maps DISPPARAMS (positional in reverse order, then named) onto
// parameter slots and runs the member's handler.
class DispatchTable {
 public:
  explicit DispatchTable(std::vector<Member> members) : members_(std::move(members)) {}
  const std::vector<Member>& members() const { return members_; }
  const Member* Find(DISPID id) const;
  const Member* Find(const wchar_t* name) const;

  // Never throws.
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const noexcept;
  // Validates flags and arguments for `id`; on success fills `args`. Returns
  // DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL,
  // DISP_E_PARAMNOTFOUND (an unknown named argument, index in *arg_err),
  // E_OUTOFMEMORY or S_OK; it never throws.
  HRESULT Resolve(DISPID id, WORD flags, const DISPPARAMS* params, CallArgs& args, UINT* arg_err,
                  const Member** member) const noexcept;

  // IDispatch::Invoke: resolves the call and runs the member's handler on `self`,
  // entirely inside the firewall. The table's own codes come back as they are; a
  // failure of the handler as DISP_E_EXCEPTION with EXCEPINFO (see InvokeFirewall).
  // `self` must be of the type the handlers were written for (Method's Self).
  template <typename Self>
  HRESULT Invoke(Self* self, const wchar_t* source, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* arg_err) const noexcept {
    return InvokeAny(static_cast<void*>(self), source, id, flags, params, result, excep, arg_err);
  }

 private:
  HRESULT InvokeAny(void* self, const wchar_t* source, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* excep, UINT* arg_err) const noexcept;
  std::vector<Member> members_;
};

}  // namespace com
