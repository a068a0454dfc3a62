// Type information from the type library embedded in this module, for the
// GetTypeInfo of its objects' dual interfaces.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace com {

// The type information of interface `guid` from the type library embedded in this
// module. Never throws; failures come back with `source` in their error info.
HRESULT ModuleTypeInfo(const wchar_t* source, REFGUID guid, ITypeInfo** out) noexcept;

}  // namespace com
