// Writes the type library of Tessaly.dll ("Corvane"): _Connect from the member table of the
// core, _cbEvents from its member file.
#include <string>

#include "com/dual.h"
#include "core/commands.h"
#include "shell/identity.h"
#include "core/wide.h"
#include "tlbgen/tlbgen.h"

namespace {

// Two-way choice: a parameter type other than String comes out as VT_DISPATCH, so a new ParamType
// needs its own branch here.
VARTYPE TypeOf(core::ParamType t) { return t == core::ParamType::String ? VT_BSTR : VT_DISPATCH; }

VARTYPE TypeOf(core::ResultType t) {
  switch (t) {
    case core::ResultType::String: return VT_BSTR;
    case core::ResultType::Object: return VT_DISPATCH;
    // Leaves the switch for the VT_EMPTY below, the same value AddProperty gives a putref, which
    // returns nothing.
    case core::ResultType::None: break;
  }
  return VT_EMPTY;
}

// A property read and set by reference: two functions, get then putref.
void AddProperty(tlbgen::Interface& itf, const std::wstring& name, DISPID id, VARTYPE type) {
  // Both entries share one name and DISPID and differ in kind; `type` is the result of the get and
  // the sole parameter of the putref.
  itf.functions.push_back({name, id, tlbgen::Kind::PropGet, {}, type, L""});
  itf.functions.push_back({name, id, tlbgen::Kind::PropPutRef, {{L"value", type}}, VT_EMPTY, L""});
}

tlbgen::Interface ConnectInterface() {
  tlbgen::Interface itf{L"_Connect", shell::kIidConnect, {}, L"", true};
  for (const core::MemberInfo& m : core::ConnectMembers()) {
    if (m.kind == core::MemberKind::Property) {
      // One table row becomes two functions here, and the row's `params` are not read; the
      // `continue` keeps it from being added again as a method.
      AddProperty(itf, core::Wide(m.name), m.dispid, TypeOf(m.result));
      continue;
    }
    tlbgen::Function f{core::Wide(m.name), m.dispid, tlbgen::Kind::Method, {}, TypeOf(m.result), L""};
    for (const core::MemberParam& p : m.params) f.params.push_back({core::Wide(p.name), TypeOf(p.type)});
    itf.functions.push_back(f);
  }
  return itf;
}

tlbgen::Interface EventsInterface() {
  // The includes expand inside the braces of the function list, so their rows must form valid
  // initializers for it.
  return {L"_cbEvents", shell::kIidCbEvents,
          {
#include "tlbgen/dual_rows.inc"
#include "shell/cbevents_members.def"
          },
          L"", true};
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
  // Each coclass refers to its interface by name, so these strings must stay the same as those set
  // in ConnectInterface and EventsInterface.
  lib.coclasses = {{L"Connect", shell::kClsidConnect, {L"_Connect"}, L""},
                   {L"cbEvents", shell::kClsidCbEvents, {L"_cbEvents"}, L""}};
  return tlbgen::WriteMain(lib, argc, argv);
}
