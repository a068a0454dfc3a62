#include "testhost/msgbox.h"

#include <cstring>

namespace testhost {
namespace {

MessageBoxRecorder* g_active = nullptr;

bool WriteSlot(void** slot, void* value) {
  DWORD old = 0;
  if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old)) return false;
  *slot = value;
  DWORD ignored = 0;
  VirtualProtect(slot, sizeof(void*), old, &ignored);
  return true;
}

}  // namespace

void** FindImport(HMODULE module, const char* dll, const char* function) {
  if (!module) return nullptr;
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return nullptr;
  void* target = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(dll), function));
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
    auto* iat = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    auto* names = d->OriginalFirstThunk ? reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk) : nullptr;
    for (size_t i = 0; iat[i].u1.Function; ++i) {
      bool match = false;
      if (names && !IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) {
        auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
        match = std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0;
      } else {
        match = target && reinterpret_cast<void*>(iat[i].u1.Function) == target;
      }
      if (match) return reinterpret_cast<void**>(&iat[i].u1.Function);
    }
  }
  return nullptr;
}

MessageBoxRecorder::MessageBoxRecorder(HMODULE module, int answer) : answer_(answer) {
  if (g_active) return;
  void** slot = FindImport(module, "user32.dll", "MessageBoxW");
  if (!slot) return;
  original_ = *slot;
  if (!WriteSlot(slot, reinterpret_cast<void*>(&MessageBoxRecorder::Record))) return;
  slot_ = slot;
  g_active = this;
}

MessageBoxRecorder::~MessageBoxRecorder() {
  if (!slot_) return;
  WriteSlot(slot_, original_);
  g_active = nullptr;
}

int WINAPI MessageBoxRecorder::Record(HWND, LPCWSTR prompt, LPCWSTR title, UINT style) {
  MessageBoxRecorder* r = g_active;
  if (!r) return IDOK;
  try {
    r->boxes_.push_back({prompt ? prompt : L"", title ? title : L"", style});
  } catch (...) {
  }
  return r->answer_;
}

}  // namespace testhost
