// Writes the type library of Tessaly.dll ("Corvane") from the add-in's member table.
#include <string>

#include "shell/commands.h"
#include "shell/identity.h"
#include "shell/wide.h"
#include "tlbgen/tlbgen.h"

namespace {

VARTYPE TypeOf(shell::ParamType t) { return t == shell::ParamType::String ? VT_BSTR : VT_DISPATCH; }

// None becomes VT_EMPTY, which makes the writer leave out the [out, retval] parameter.
VARTYPE TypeOf(shell::ResultType t) {
  switch (t) {
    case shell::ResultType::String: return VT_BSTR;
    case shell::ResultType::Object: return VT_DISPATCH;
    case shell::ResultType::None: break;
  }
  return VT_EMPTY;
}

// A property read and set by reference: two functions, get then putref.
void AddProperty(tlbgen::Interface& itf, const std::wstring& name, DISPID id, VARTYPE type) {
  // Both entries carry the same DISPID and differ in kind, yet each takes its own vtable slot, so
  // a property moves every later member down by two.
  itf.functions.push_back({name, id, tlbgen::Kind::PropGet, {}, type, L""});
  itf.functions.push_back({name, id, tlbgen::Kind::PropPutRef, {{L"value", type}}, VT_EMPTY, L""});
}

tlbgen::Interface ConnectInterface() {
  tlbgen::Interface itf{L"_Connect", shell::kIidConnect, {}, L"", true};
  // The table's order becomes the vtable order. A property followed by a method fills slots 7 and
  // 8 for the property and 9 for the method, so reordering members changes the binary interface.
  for (const shell::MemberInfo& m : shell::ConnectMembers()) {
    if (m.kind == shell::MemberKind::Property) {
      AddProperty(itf, shell::Wide(m.name), m.dispid, TypeOf(m.result));
      continue;
    }
    tlbgen::Function f{shell::Wide(m.name), m.dispid, tlbgen::Kind::Method, {}, TypeOf(m.result), L""};
    for (const shell::MemberParam& p : m.params) f.params.push_back({shell::Wide(p.name), TypeOf(p.type)});
    itf.functions.push_back(f);
  }
  return itf;
}

tlbgen::Interface EventsInterface() {
  tlbgen::Interface itf{L"_cbEvents", shell::kIidCbEvents, {}, L"", true};
  // The events interface holds this one object property, hence two functions.
  AddProperty(itf, shell::Wide(shell::kSinkXlApp2Name), shell::kDispidSinkXlApp2, VT_DISPATCH);
  return itf;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  tlbgen::Library lib;
  lib.name = shell::kLibName;
  lib.libid = shell::kLibId;
  lib.major = shell::kLibMajor;
  lib.minor = shell::kLibMinor;
  lib.lcid = shell::kLibLcid;
  lib.doc = shell::kLibDescription;
  lib.interfaces = {ConnectInterface(), EventsInterface()};
  // Write looks interfaces up by these strings, so they must match the names given in
  // ConnectInterface and EventsInterface exactly; a mismatch throws.
  lib.coclasses = {{L"Connect", shell::kClsidConnect, {L"_Connect"}, L""},
                   {L"cbEvents", shell::kClsidCbEvents, {L"_cbEvents"}, L""}};
  return tlbgen::WriteMain(lib, argc, argv);
}
