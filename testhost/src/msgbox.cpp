/*
 * Records the message boxes one module shows, without showing them, by pointing that module's
 * import slot for MessageBoxW at Record. Only calls made through that slot are caught. Recorders
 * for the same slot share one Patch through active_, and the last of them to go puts the original
 * pointer back.
 */
#include "testhost/msgbox.h"

#include <cstring>

namespace testhost {
namespace {

// The page holding the slot may be read-only, so it is made writable for the store and then given
// its old protection again.
bool WriteSlot(void** slot, void* value) {
  DWORD old = 0;
  if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old)) return false;
  *slot = value;
  // VirtualProtect fails without a place for the previous protection, even when nobody wants it.
  DWORD ignored = 0;
  VirtualProtect(slot, sizeof(void*), old, &ignored);
  return true;
}

}  // namespace

// Returns the address of the slot, not of the function, so that the caller can overwrite it. Null
// means no module, no valid headers or no such import.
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
  // The descriptor array has no count; an entry with a zero Name ends it.
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
    auto* iat = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    // The loader overwrites FirstThunk with addresses, so names survive only in
    // OriginalFirstThunk. Without it, or for an import by ordinal, the slot is recognised by the
    // function's address.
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

struct MessageBoxRecorder::Patch {
  void** slot;
  void* original;
  int answer;
  int users;
  std::vector<MessageBox> boxes;
};

MessageBoxRecorder::Patch* MessageBoxRecorder::active_ = nullptr;

namespace {
const std::vector<MessageBox> kNone;
}  // namespace

MessageBoxRecorder::MessageBoxRecorder(HMODULE module, int answer) {
  void** slot = FindImport(module, "user32.dll", "MessageBoxW");
  // A second recorder for the same slot joins the Patch: it sees the boxes already recorded, and
  // its answer replaces the earlier one for both.
  if (active_) {
    if (active_->slot != slot) return;  // another module is being recorded
    ++active_->users;
    active_->answer = answer;
    patch_ = active_;
    return;
  }
  if (!slot) return;
  auto* p = new Patch{slot, *slot, answer, 1, {}};
  if (!WriteSlot(slot, reinterpret_cast<void*>(&MessageBoxRecorder::Record))) {
    delete p;
    return;
  }
  active_ = patch_ = p;
}

// With two users the first destructor only lowers the count to 1; the second restores the slot and
// frees the Patch.
MessageBoxRecorder::~MessageBoxRecorder() {
  if (!patch_ || --patch_->users > 0) return;
  WriteSlot(patch_->slot, patch_->original);
  delete patch_;
  active_ = nullptr;
}

const std::vector<MessageBox>& MessageBoxRecorder::boxes() const { return patch_ ? patch_->boxes : kNone; }
void MessageBoxRecorder::clear() {
  if (patch_) patch_->boxes.clear();
}
void MessageBoxRecorder::set_answer(int answer) {
  if (patch_) patch_->answer = answer;
}

// Runs in place of MessageBoxW, so no exception may escape into the calling module. If storing the
// box fails, that box is lost but the answer is still returned. Null texts are stored as empty
// strings, and the time is in raw performance counter ticks.
int WINAPI MessageBoxRecorder::Record(HWND owner, LPCWSTR prompt, LPCWSTR title, UINT style) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  Patch* p = active_;
  if (!p) return IDOK;
  try {
    p->boxes.push_back({prompt ? prompt : L"", title ? title : L"", style, owner, now.QuadPart});
  } catch (...) {
  }
  return p->answer;
}

}  // namespace testhost
