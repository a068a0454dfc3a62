/*
 * Loads the type library from the module's own file and fetches the type description for one GUID.
 */
#include "com/type_info.h"

#include "com/error.h"
#include "com/ptr.h"
#include "com/server.h"

namespace com {

HRESULT ModuleTypeInfo(const wchar_t* source, REFGUID guid, ITypeInfo** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Firewall(source, [&] {
    Ptr<ITypeLib> lib;
    // REGKIND_NONE loads the library without registering it.
    Check(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, lib.put()), L"Loading the type library");
    Check(lib->GetTypeInfoOfGuid(guid, out), L"Finding the interface in the type library");
  });
}

}  // namespace com
