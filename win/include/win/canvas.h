// A swf::Canvas handed to GDI: its pixels are a top-down 32-bit bitmap as they lie
// (premultiplied BGRA, one row after the other), so nothing is converted on the way.
#pragma once

#include <windows.h>

#include "swf/render.h"

namespace win {

// The header of such a bitmap of `width` x `height` (for StretchDIBits or
// CreateDIBSection).
BITMAPINFO CanvasBitmapInfo(int width, int height);

// Puts the whole of `canvas` into `dc` over `to` as it is (SRCCOPY), stretched in the
// DC's stretch mode when the sizes differ; an empty canvas puts nothing.
void DrawCanvas(HDC dc, const RECT& to, const swf::Canvas& canvas);

}  // namespace win
