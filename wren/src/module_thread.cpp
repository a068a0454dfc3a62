#include "module_thread.h"

#include <memory>

#include "com/error.h"
#include "com/server.h"

namespace wren {
namespace {

struct ThreadStart {
  std::function<void()> body;
  HMODULE module;  // a reference to this module, ended by FreeLibraryAndExitThread
};

DWORD WINAPI ModuleThread(void* param) {
  HMODULE module;
  {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(param));
    module = start->module;
    try {
      start->body();
    } catch (...) {
    }
  }  // everything the thread held is gone before the module may be
  com::UnlockModule();
  FreeLibraryAndExitThread(module, 0);
}

}  // namespace

win::UniqueHandle StartModuleThread(std::function<void()> body) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ModuleThread), &module))
    throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot hold the player's module");
  auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(body), module});
  com::LockModule();
  HANDLE thread = CreateThread(nullptr, 0, &ModuleThread, start.get(), 0, nullptr);
  if (!thread) {
    DWORD error = GetLastError();
    com::UnlockModule();
    FreeLibrary(module);
    throw com::Error(HRESULT_FROM_WIN32(error), L"Cannot start the overlay's thread");
  }
  start.release();  // the thread owns it now
  return win::UniqueHandle(thread);
}

}  // namespace wren
