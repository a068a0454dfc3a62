// Makes the README's picture of the overlay. A screen grab under Xvfb cannot show a
// layered window's per-pixel transparency, so the picture is composed: a capture of
// a worksheet-like window (drawn here with GDI, read back from the screen), with
// one frame that the overlay's renderer draws (transparent stage, the movie fitted
// with its aspect kept) laid over it by its alpha.
//   overlay_shot.exe MOVIE FRAME OUT.png
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "swf/reader.h"
#include "swf/render.h"
#include "win/handles.h"

namespace {

constexpr int kWidth = 1280, kHeight = 800;
// With these sizes the columns start at 40, 120, ... 1240, which gives A to P with the last one
// cut off at half its width, and the rows start at 82, 104, ... 786, numbered 1 to 33.
constexpr int kHeaderW = 40, kHeaderH = 22, kCellW = 80, kCellH = 22, kTop = 60;

// ---- A worksheet-like window ------------------------------------------------------

void PaintSheet(HDC dc) {
  RECT all{0, 0, kWidth, kHeight};
  using Brush = win::UniqueGdiObject<HBRUSH>;
  const Brush white(CreateSolidBrush(RGB(255, 255, 255))), band(CreateSolidBrush(RGB(33, 115, 70))),
      header(CreateSolidBrush(RGB(240, 240, 240)));
  FillRect(dc, &all, white.get());
  RECT ribbon{0, 0, kWidth, kTop - 8};
  FillRect(dc, &ribbon, band.get());
  // Without this each text would fill its own box with the DC's background colour over the band
  // and the grey headers.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  // A negative height asks for characters 14 units high, not for a line cell of that height.
  const win::UniqueGdiObject<HFONT> font(
      CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, L"Tahoma"));
  HGDIOBJ old_font = SelectObject(dc, font.get());
  RECT title{12, 0, kWidth, kTop - 8};
  DrawTextW(dc, L"Book1 - Tessaly", -1, &title, DT_SINGLELINE | DT_VCENTER);
  RECT cols{0, kTop, kWidth, kTop + kHeaderH}, rows{0, kTop, kHeaderW, kHeight};
  FillRect(dc, &cols, header.get());
  FillRect(dc, &rows, header.get());
  const win::UniqueGdiObject<HPEN> grid(CreatePen(PS_SOLID, 1, RGB(212, 212, 212)));
  HGDIOBJ old_pen = SelectObject(dc, grid.get());
  SetTextColor(dc, RGB(60, 60, 60));
  // The name is a single letter counted up from A, so this holds for at most 26 columns; the
  // present width needs 16.
  for (int x = kHeaderW, c = 0; x < kWidth; x += kCellW, ++c) {
    MoveToEx(dc, x, kTop, nullptr);
    LineTo(dc, x, kHeight);
    wchar_t name[2] = {wchar_t(L'A' + c), 0};
    RECT r{x, kTop, x + kCellW, kTop + kHeaderH};
    DrawTextW(dc, name, 1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  for (int y = kTop + kHeaderH, n = 1; y < kHeight; y += kCellH, ++n) {
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, kWidth, y);
    std::wstring label = std::to_wstring(n);
    RECT r{0, y, kHeaderW, y + kCellH};
    DrawTextW(dc, label.c_str(), int(label.size()), &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  // A few figures in the cells, as a sheet in use has.
  const wchar_t* cells[][3] = {{L"Region", L"Q1", L"Q2"}, {L"North", L"1,240", L"1,315"},
                               {L"South", L"980", L"1,102"}, {L"East", L"1,410", L"1,388"},
                               {L"West", L"875", L"940"}, {L"Total", L"4,505", L"4,745"}};
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 3; ++c) {
      // The table starts one column and one row in: for r = 0, c = 0 the cell runs from x 124 to
      // 196 and y 104 to 126, so "Region" stands in B2. The 4 pixels on either side keep the text
      // off the grid lines.
      RECT cell{kHeaderW + (c + 1) * kCellW + 4, kTop + kHeaderH + (r + 1) * kCellH, kHeaderW + (c + 2) * kCellW - 4,
                kTop + kHeaderH + (r + 2) * kCellH};
      DrawTextW(dc, cells[r][c], -1, &cell, DT_SINGLELINE | DT_VCENTER | (c ? DT_RIGHT : DT_LEFT));
    }
  SelectObject(dc, old_pen);  // the pen and the font are deleted once deselected
  SelectObject(dc, old_font);
}

LRESULT CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Here the caller brings the DC in wParam, so there is no BeginPaint and nothing to release.
  if (msg == WM_PRINTCLIENT) {
    PaintSheet(reinterpret_cast<HDC>(wp));
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it WM_PAINT would be sent again and
    // again.
    HDC dc = BeginPaint(hwnd, &ps);
    PaintSheet(dc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A DC from GetDC is released, not deleted, and the handle wrapper takes a function of one
// argument.
void ReleaseScreenDc(HDC dc) { ReleaseDC(nullptr, dc); }

// The window as it is on the screen, as 0xAARRGGBB pixels (read back from its DC).
std::vector<uint32_t> CaptureSheet() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = SheetProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TessalySheet";
  RegisterClassW(&wc);
  // A popup without caption or border has a client area of the full window size, so the capture
  // needs no offset.
  const win::UniqueWindow window(CreateWindowExW(0, wc.lpszClassName, L"Book1", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                                kHeight, nullptr, nullptr, wc.hInstance, nullptr));
  const HWND hwnd = window.get();
  // Has WM_PAINT handled at once, without waiting for the loop below to find it.
  UpdateWindow(hwnd);
  // About 200 ms of handling messages, so that late paint requests are answered and the screen has
  // settled before it is read.
  for (int i = 0; i < 20; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
  const win::Unique<HDC, ReleaseScreenDc> screen(GetDC(nullptr));
  const win::UniqueDc mem(CreateCompatibleDC(screen.get()));
  BITMAPINFO bi{};
  // The negative height puts the top row first in memory, so pixel (x, y) is at y * kWidth + x, as
  // the blending and the PNG writer expect.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const win::UniqueBitmap bmp(CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  HGDIOBJ old = SelectObject(mem.get(), bmp.get());
  HDC window_dc = GetDC(hwnd);
  BitBlt(mem.get(), 0, 0, kWidth, kHeight, window_dc, 0, 0, SRCCOPY);
  ReleaseDC(hwnd, window_dc);
  // GDI may batch its calls; the copy has to be finished before the bits are read directly.
  GdiFlush();
  // The bits belong to the bitmap and go with it, so the caller gets a copy.
  std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + kWidth * kHeight);
  SelectObject(mem.get(), old);  // the bitmap is deleted once deselected
  // A 32-bit BI_RGB bitmap leaves the top byte without meaning; setting it makes each pixel
  // opaque.
  for (uint32_t& p : pixels) p |= 0xFF000000u;
  return pixels;
}

// ---- PNG --------------------------------------------------------------------------

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // Highest byte first, as PNG wants: 1280 is written as 00 00 05 00.
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length counts the data alone, while the CRC covers the four type letters and the data. IEND
// therefore has length 0 but still a CRC over its letters.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, uint32_t(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

bool WritePng(const char* path, const std::vector<uint32_t>& argb, int w, int h) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(h) * (1 + size_t(w) * 3));
  for (int y = 0; y < h; ++y) {
    // Each row opens with its filter type; 0 means the bytes stand unfiltered.
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      uint32_t p = argb[size_t(y) * w + x];
      raw.push_back(uint8_t(p >> 16));
      raw.push_back(uint8_t(p >> 8));
      raw.push_back(uint8_t(p));
    }
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(size);
  // `size` goes in as the room available and comes out as the bytes used, hence the resize after
  // it.
  if (compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9) != Z_OK) return false;
  packed.resize(size);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, uint32_t(w));
  Put32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // The file is closed even after a short write, and a failing close counts too, since buffered
  // bytes may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: overlay_shot MOVIE FRAME OUT.png\n");
    return 2;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 1;
  std::vector<uint8_t> bytes;
  // `c` is an int so that a 0xFF byte is not taken for EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
  std::fclose(f);
  auto movie = std::make_shared<const swf::Movie>(swf::ParseMovie(bytes.data(), bytes.size()));
  swf::MoviePlayer player(movie);
  player.Seek(std::atoi(argv[2]));

  // The sheet below the ribbon band stands for the work area; the frame is fitted
  // into it the way the overlay fits it, centred with its aspect kept.
  std::vector<uint32_t> sheet = CaptureSheet();
  const int area_top = kTop, area_h = kHeight - kTop;
  const swf::Rect& stage = movie->info.frame;
  // The smaller ratio lets both sides fit. A 4:3 stage in the 1280 x 740 area is limited by its
  // height: w = 987, h = 740, left = 146, top = 60.
  const double scale = std::min(double(kWidth) / stage.width(), double(area_h) / stage.height());
  const int w = int(stage.width() * scale + 0.5), h = int(stage.height() * scale + 0.5);
  const int left = (kWidth - w) / 2, top = area_top + (area_h - h) / 2;
  swf::Canvas frame(w, h);
  player.Render(frame, swf::FitView(stage, w, h), /*transparent=*/true);

  // Premultiplied "over": out = frame + sheet * (1 - alpha).
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t s = frame.pixels[size_t(y) * w + x];
      uint32_t& d = sheet[size_t(top + y) * kWidth + left + x];
      uint32_t a = s >> 24, out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        // Adding 127 rounds the division to nearest. With alpha 128, a frame value of 64 over
        // white gives 64 + 127 = 191; with alpha 0 and no colour the sheet's value comes back
        // unchanged.
        uint32_t c = ((s >> shift) & 255) + (((d >> shift) & 255) * (255 - a) + 127) / 255;
        // The cap keeps a sum over 255 from spilling into the next channel.
        out |= std::min<uint32_t>(c, 255) << shift;
      }
      d = out;
    }
  return WritePng(argv[3], sheet, kWidth, kHeight) ? 0 : 1;
}
