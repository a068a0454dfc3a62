// Owning holders for the Win32 handles the modules and their tests use, one alias
// per kind over win::Unique, each closed by the function that belongs to its kind.
#pragma once

#include <windows.h>

#include "win/unique.h"

namespace win {

inline void CloseHandleOf(HANDLE h) { CloseHandle(h); }
inline void FindCloseOf(HANDLE h) { FindClose(h); }
inline void FreeLibraryOf(HMODULE h) { FreeLibrary(h); }
inline void RegCloseKeyOf(HKEY h) { RegCloseKey(h); }
inline void DeleteDcOf(HDC h) { DeleteDC(h); }
template <typename T>
void DeleteObjectOf(T h) {
  DeleteObject(h);
}
inline void DestroyWindowOf(HWND h) { DestroyWindow(h); }

// Events, threads, processes, timers and files. A file handle that failed to open
// is INVALID_HANDLE_VALUE: use OpenedFile() so that the holder stays empty then.
using UniqueHandle = Unique<HANDLE, CloseHandleOf>;
// A FindFirstFile search; FoundFirst() likewise for its INVALID_HANDLE_VALUE.
using UniqueFind = Unique<HANDLE, FindCloseOf>;
// A module reference from LoadLibrary or GetModuleHandleEx.
using UniqueModule = Unique<HMODULE, FreeLibraryOf>;
using UniqueKey = Unique<HKEY, RegCloseKeyOf>;
// A memory DC (CreateCompatibleDC); a DC from GetDC is released, not deleted.
using UniqueDc = Unique<HDC, DeleteDcOf>;
// Pens, brushes, fonts and bitmaps; delete them only once no DC has them selected.
template <typename T>
using UniqueGdiObject = Unique<T, DeleteObjectOf<T>>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;
// Destroyed on the thread that created it.
using UniqueWindow = Unique<HWND, DestroyWindowOf>;

inline UniqueHandle OpenedFile(HANDLE h) { return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }
inline UniqueFind FoundFirst(HANDLE h) { return UniqueFind(h == INVALID_HANDLE_VALUE ? nullptr : h); }

}  // namespace win
