/*
 * Reads type info by GUID from the type library inside the module itself, with REGKIND_NONE so
 * that loading registers nothing.
 */
#include "object.h"

#include "com/ptr.h"

namespace shell {

HRESULT ModuleTypeInfo(REFGUID guid, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return com::Firewall(L"Corvane", [&] {
    com::Ptr<ITypeLib> lib;
    com::Check(LoadTypeLibEx(com::ModulePath().c_str(), REGKIND_NONE, lib.put()), L"LoadTypeLibEx");
    com::Check(lib->GetTypeInfoOfGuid(guid, out), L"GetTypeInfoOfGuid");
  });
}

}  // namespace shell
