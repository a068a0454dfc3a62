/*
 * Derives file paths from the module's own path, converting to the core helpers' strings and back.
 */
#include "com/server.h"
#include "core/text.h"
#include "core/wide.h"

namespace com {

std::wstring ModuleFolder() { return core::Wide(core::FolderOf(core::Utf16(ModulePath()))); }

std::wstring ModuleFilePath(const std::wstring& name) {
  return core::Wide(core::AddinFilePath(core::Utf16(ModuleFolder()), core::Utf16(name)));
}

}  // namespace com
