// Writes a type library file through ICreateTypeLib2 from a plain description.
// Used at build time (under Wine) by each COM module that embeds its type library;
// unlike MIDL/widl it takes member names in any script.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

namespace tlbgen {

enum class Kind { Method, PropGet, PropPut, PropPutRef };

struct Param {
  std::wstring name;
  VARTYPE type;           // VT_BSTR, VT_I2, VT_DISPATCH, ...; VT_BYREF | VT_X for by-reference
  bool optional = false;  // [optional] (the type should then be VT_VARIANT)
};

struct Function {
  std::wstring name;
  DISPID id;
  Kind kind;
  std::vector<Param> params;  // for a property put: the value last
  VARTYPE result = VT_EMPTY;  // VT_EMPTY: no result; else an [out, retval] parameter
  std::wstring doc;
};

// A dual interface derived from IDispatch. The vtable follows the order of
// `functions`, after IDispatch's seven slots.
struct Interface {
  std::wstring name;
  GUID iid;
  std::vector<Function> functions;
  std::wstring doc;
  bool hidden = false;
};

struct CoClass {
  std::wstring name;
  GUID clsid;
  std::vector<std::wstring> interfaces;  // names of interfaces above; the first is the default
  std::wstring doc;
  bool control = false;  // an ActiveX control ([control])
};

struct Library {
  std::wstring name;
  GUID libid;
  WORD major = 1, minor = 0;
  LCID lcid = 1033;
  std::wstring doc;
  std::vector<Interface> interfaces;
  std::vector<CoClass> coclasses;
};

// Writes `lib` to `path` (a Windows path). Throws com::Error naming the failing step.
void Write(const Library& lib, const std::wstring& path);

// Runs Write for a main(): path from argv[1]; prints the failure and returns 1, or 0.
int WriteMain(const Library& lib, int argc, wchar_t** argv);

}  // namespace tlbgen
