// The contracts between the Windows modules (GUIDs, how the host loads the add-in,
// how calls are made) are in com/README.md: read it before using this library.
// Calls by name through IDispatch, as a late-bound automation client makes them:
// GetIDsOfNames with the member (and any argument names), then Invoke with locale
// 1033. A failed call throws com::Error carrying the callee's EXCEPINFO text.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "com/error.h"
#include "com/ptr.h"
#include "com/variant.h"

namespace com {

// One argument: positional (name null) or named.
struct Arg {
  Arg(Variant v) : value(std::move(v)) {}
  Arg(const wchar_t* n, Variant v) : name(n), value(std::move(v)) {}
  const wchar_t* name = nullptr;
  Variant value;
};

// Invokes `member` with `flags` (DISPATCH_METHOD, DISPATCH_PROPERTYGET, ...).
// Positional arguments come first, in call order; named ones follow.
Variant Invoke(IDispatch* target, const wchar_t* member, WORD flags, std::vector<Arg> args = {},
               LCID lcid = kLocale);

inline Variant Get(IDispatch* target, const wchar_t* property, std::vector<Arg> args = {}) {
  return Invoke(target, property, DISPATCH_PROPERTYGET, std::move(args));
}
inline void Put(IDispatch* target, const wchar_t* property, Variant value) {
  std::vector<Arg> args;
  args.emplace_back(std::move(value));
  Invoke(target, property, DISPATCH_PROPERTYPUT, std::move(args));
}
inline void PutRef(IDispatch* target, const wchar_t* property, Variant value) {
  std::vector<Arg> args;
  args.emplace_back(std::move(value));
  Invoke(target, property, DISPATCH_PROPERTYPUTREF, std::move(args));
}
inline Variant Call(IDispatch* target, const wchar_t* method, std::vector<Arg> args = {}) {
  return Invoke(target, method, DISPATCH_METHOD, std::move(args));
}
// A property that yields an object; throws when the result holds none.
Ptr<IDispatch> GetObject(IDispatch* target, const wchar_t* property, std::vector<Arg> args = {});
// A method that yields an object.
Ptr<IDispatch> CallObject(IDispatch* target, const wchar_t* method, std::vector<Arg> args = {});

// Creates an object by ProgID (in-process or local server), asking for IDispatch.
Ptr<IDispatch> CreateByProgId(const wchar_t* progid);

}  // namespace com
