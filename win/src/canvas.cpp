/*
 * Describes a canvas to GDI as a 32-bit bitmap and stretches the whole of it onto a rectangle of a
 * device context.
 */
#include "win/canvas.h"

namespace win {

BITMAPINFO CanvasBitmapInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows, as in the canvas
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

void DrawCanvas(HDC dc, const RECT& to, const swf::Canvas& canvas) {
  if (canvas.width <= 0 || canvas.height <= 0) return;
  const BITMAPINFO info = CanvasBitmapInfo(canvas.width, canvas.height);
  // 32-bit rows need no padding to GDI's four-byte boundary, so the array goes in as it lies.
  StretchDIBits(dc, int(to.left), int(to.top), int(to.right - to.left), int(to.bottom - to.top), 0, 0, canvas.width,
                canvas.height, canvas.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace win
