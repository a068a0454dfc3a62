/*
 * Keeps the module's handle and lock count, turns exceptions into HRESULTs, and matches the
 * arguments of a dispatch call to a member's parameters. InvokeAny first has Resolve fill a
 * CallArgs with pointers into the caller's DISPPARAMS, then runs the handler inside
 * InvokeFirewall. The handler reads its arguments through CallArgs, whose conversions throw
 * ArgError with the argument's position, and the firewall passes that on as a code and arg_err.
 * Firewall does the same work for methods without an EXCEPINFO and leaves its text in the thread's
 * error info.
 */
#include "com/server.h"

#include <new>

#include "com/bstr.h"
#include "com/ptr.h"

namespace com {
namespace {

HINSTANCE g_instance = nullptr;
std::atomic<long> g_locks{0};

bool SameName(const wchar_t* a, const wchar_t* b) {
  // An ordinal comparison that ignores case, so a match does not depend on the user's locale.
  return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Automation passes an omitted optional argument as VT_ERROR with this code. Resolve leaves the
// slot of such an argument empty, just as if nothing had been passed.
bool IsMissing(const VARIANT* v) {
  const VARIANT* d = Dereferenced(v);
  return d->vt == VT_ERROR && d->scode == DISP_E_PARAMNOTFOUND;
}

Variant ConvertArg(VARIANT* arg, UINT index, VARTYPE vt) {
  if (!arg) throw ArgError(DISP_E_PARAMNOTOPTIONAL, index);
  Variant out;
  HRESULT hr = ChangeType(out.receive(), Dereferenced(arg), vt);
  // Overflow keeps its own code and other failures become a type mismatch: 3000000000.0 read as
  // VT_I4 gives DISP_E_OVERFLOW, the text "abc" gives DISP_E_TYPEMISMATCH.
  if (FAILED(hr)) throw ArgError(hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH, index);
  return out;
}

// Returns a borrowed pointer without AddRef, good for as long as the caller's VARIANT holds the
// object. An empty value or a null pointer reads as no object. A non-null VT_UNKNOWN is a type
// mismatch, since no QueryInterface is tried here.
IDispatch* DispatchOf(VARIANT* arg, UINT index) {
  if (!arg) throw ArgError(DISP_E_PARAMNOTOPTIONAL, index);
  VARIANT* v = Dereferenced(arg);
  switch (v->vt) {
    case VT_DISPATCH: return v->pdispVal;
    case VT_BYREF | VT_DISPATCH: return v->ppdispVal ? *v->ppdispVal : nullptr;
    case VT_EMPTY: return nullptr;
    case VT_UNKNOWN:
      if (!v->punkVal) return nullptr;
      break;
    default: break;
  }
  throw ArgError(DISP_E_TYPEMISMATCH, index);
}

}  // namespace

HINSTANCE ModuleInstance() { return g_instance; }
void SetModuleInstance(HINSTANCE h) { g_instance = h; }
void LockModule() { ++g_locks; }
void UnlockModule() { --g_locks; }
long ModuleLocks() { return g_locks.load(); }

std::wstring ModulePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(g_instance, &buf[0], DWORD(buf.size()));
    if (n == 0) throw Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot find the module's file");
    // A path that does not fit is cut off and returns the buffer's size, so only a smaller `n` is
    // a whole path. The buffer grows 260, 520, 1040 and so on to 33280, the first size past the
    // limit below.
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    if (buf.size() >= 32768) throw Error(E_FAIL, L"The module's path is too long");
    buf.resize(buf.size() * 2);
  }
}

void SetErrorInfoText(const wchar_t* source, const std::wstring& description, REFIID iid) {
  Ptr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.put()))) return;
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(source ? source : L""));
  create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
  Ptr<IErrorInfo> info = create.try_query<IErrorInfo>(IID_IErrorInfo);
  // SetErrorInfo takes a reference of its own, so `info` may release its one on return.
  SetErrorInfo(0, info.get());
}

// What a call that ran out of memory without saying more reports.
const wchar_t kOutOfMemory[] = L"Out of memory: the process could not allocate what the call needed.";

HRESULT Firewall(const wchar_t* source, BodyRef body) noexcept {
  try {
    body();
    return S_OK;
  } catch (const Error& e) {
    // An Error that carries a success code must still fail: S_FALSE would otherwise tell the
    // caller that the body had finished, so it becomes E_FAIL.
    HRESULT hr = FAILED(e.hr()) ? e.hr() : E_FAIL;
    try {
      // Building the text can throw too, and an exception leaving a noexcept function ends the
      // process. The caller then gets the code without a description.
      SetErrorInfoText(e.source().empty() ? source : e.source().c_str(), e.description());
    } catch (...) {
    }
    return hr;
  } catch (const std::bad_alloc&) {
    try {
      SetErrorInfoText(source, kOutOfMemory);
    } catch (...) {
    }
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT InvokeFirewall(const wchar_t* source, EXCEPINFO* excep, UINT* arg_err, BodyRef body) noexcept {
  HRESULT code = S_OK;
  std::wstring description, src;
  try {
    body();
    return S_OK;
  } catch (const ArgError& e) {
    // A wrong argument skips EXCEPINFO: its code is the return value itself, and arg_err gets its
    // index in rgvarg.
    if (arg_err) *arg_err = e.index();
    return e.hr();
  } catch (const Error& e) {
    code = FAILED(e.hr()) ? e.hr() : E_FAIL;
    try {
      description = e.description();
      src = e.source().empty() ? std::wstring(source ? source : L"") : e.source();
    } catch (...) {
    }
  } catch (const std::bad_alloc&) {
    code = E_OUTOFMEMORY;
  } catch (...) {
    code = E_UNEXPECTED;
  }
  // With an EXCEPINFO the real code moves into scode and the return value is DISP_E_EXCEPTION.
  // Without one the code is returned directly and the description is lost. The struct is
  // overwritten without freeing old strings, and the new ones are the caller's to free.
  if (!excep) return code;
  *excep = EXCEPINFO{};
  excep->scode = code;
  excep->bstrSource = SysAllocString(src.c_str());
  excep->bstrDescription = SysAllocString(!description.empty()    ? description.c_str()
                                          : code == E_OUTOFMEMORY ? kOutOfMemory
                                                                  : L"Unexpected failure");
  return DISP_E_EXCEPTION;
}

// ---- CallArgs -----------------------------------------------------------------------

std::wstring CallArgs::String(size_t i) const {
  Variant v = ConvertArg((*this)[i], position(i), VT_BSTR);
  return BorrowedString(v.get().bstrVal);
}
double CallArgs::Double(size_t i) const {
  return ConvertArg((*this)[i], position(i), VT_R8).get().dblVal;
}
long CallArgs::Long(size_t i) const {
  return ConvertArg((*this)[i], position(i), VT_I4).get().lVal;
}
bool CallArgs::Bool(size_t i) const {
  return ConvertArg((*this)[i], position(i), VT_BOOL).get().boolVal != VARIANT_FALSE;
}
IDispatch* CallArgs::Dispatch(size_t i) const { return DispatchOf((*this)[i], position(i)); }
IDispatch* CallArgs::ValueDispatch() const { return DispatchOf(value_.v, value_.index); }

// ---- DispatchTable ------------------------------------------------------------------

const Member* DispatchTable::Find(DISPID id) const {
  for (const Member& m : members_)
    if (m.id == id) return &m;
  return nullptr;
}

const Member* DispatchTable::Find(const wchar_t* name) const {
  if (!name) return nullptr;
  for (const Member& m : members_)
    if (SameName(m.name, name)) return &m;
  return nullptr;
}

HRESULT DispatchTable::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const noexcept {
  if (!names || !ids || count == 0) return E_POINTER;
  // Set before the lookup, so that names which are not found leave DISPID_UNKNOWN and no stale
  // ids.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  const Member* m = Find(names[0]);
  if (!m) return DISP_E_UNKNOWNNAME;
  ids[0] = m->id;
  HRESULT hr = S_OK;
  // The first name is the member, the others are its parameters, whose ids are their positions. An
  // unknown one does not end the loop: for a member with id 1 and parameters a and b, the names
  // {member, b, zz} give {1, 1, DISPID_UNKNOWN} and DISP_E_UNKNOWNNAME.
  for (UINT i = 1; i < count; ++i) {
    bool found = false;
    for (size_t p = 0; p < m->params.size(); ++p)
      if (names[i] && SameName(m->params[p], names[i])) {
        ids[i] = DISPID(p);
        found = true;
        break;
      }
    if (!found) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

// Fills `args` with pointers to the caller's VARIANTs, so `params` must outlive it. In rgvarg the
// named arguments come first and the positional ones follow, last one first. `member` is written
// on success alone.
HRESULT DispatchTable::Resolve(DISPID id, WORD flags, const DISPPARAMS* params, CallArgs& args, UINT* arg_err,
                               const Member** member) const noexcept {
  const Member* m = Find(id);
  if (!m || !(flags & m->flags)) return DISP_E_MEMBERNOTFOUND;
  static const DISPPARAMS kNone{};
  if (!params) params = &kNone;
  if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
  // More named arguments than arguments would make the unsigned subtraction for `positional` wrap.
  if (params->cNamedArgs > params->cArgs || (params->cNamedArgs && !params->rgdispidNamedArgs))
    return E_INVALIDARG;

  try {
    args.slots_.assign(m->params.size(), CallArgs::Slot{});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;  // callers may resolve outside their firewall
  }
  args.value_ = CallArgs::Slot{};
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;

  for (UINT n = 0; n < params->cNamedArgs; ++n) {
    DISPID pid = params->rgdispidNamedArgs[n];
    VARIANT* v = &params->rgvarg[n];
    // The value of a put is named DISPID_PROPERTYPUT and has a place outside the slots. In other
    // calls that id is negative and is refused just below.
    if (pid == DISPID_PROPERTYPUT && put) {
      args.value_ = {v, n};
      continue;
    }
    // A slot that is already filled means the same parameter was named twice.
    if (pid < 0 || size_t(pid) >= m->params.size() || args.slots_[size_t(pid)].v) {
      if (arg_err) *arg_err = n;
      return DISP_E_PARAMNOTFOUND;
    }
    if (!IsMissing(v)) args.slots_[size_t(pid)] = {v, n};
  }
  UINT positional = params->cArgs - params->cNamedArgs;
  if (positional > m->params.size()) return DISP_E_BADPARAMCOUNT;
  for (UINT i = 0; i < positional; ++i) {
    // Positional arguments lie in reverse: (2, 3) arrives as rgvarg {3, 2}, so i = 0 reads index 1
    // and finds 2.
    UINT index = params->cArgs - 1 - i;
    // The parameter was already given by name.
    if (args.slots_[i].v) {
      if (arg_err) *arg_err = index;
      return DISP_E_PARAMNOTFOUND;
    }
    VARIANT* v = &params->rgvarg[index];
    if (!IsMissing(v)) args.slots_[i] = {v, index};
  }
  for (size_t i = 0; i < m->required && i < args.slots_.size(); ++i)
    if (!args.slots_[i].v) return DISP_E_PARAMNOTOPTIONAL;
  if (put && !args.value_.v) return DISP_E_PARAMNOTOPTIONAL;
  if (member) *member = m;
  return S_OK;
}

HRESULT DispatchTable::InvokeAny(void* self, const wchar_t* source, DISPID id, WORD flags, DISPPARAMS* params,
                                 VARIANT* result, EXCEPINFO* excep, UINT* arg_err) const noexcept {
  CallArgs args;
  const Member* member = nullptr;
  const HRESULT resolved = Resolve(id, flags, params, args, arg_err, &member);
  if (FAILED(resolved)) return resolved;
  if (!member->handler) return DISP_E_MEMBERNOTFOUND;
  // VariantInit and not VariantClear: the result is an out parameter, whose old contents may be
  // garbage.
  if (result) VariantInit(result);
  return InvokeFirewall(source, excep, arg_err, [&] {
    Invocation call(*member, flags, args, result);
    member->handler(self, call);
  });
}

}  // namespace com
