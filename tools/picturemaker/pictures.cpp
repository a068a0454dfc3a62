#include "pictures.h"

#include <cmath>

#include "swf/reader.h"
#include "swf/render.h"
#include "swf/writer.h"
#include "timeline.h"

namespace pm {

using mm::Drawing;
using mm::Paint;
using mm::Path;
using mm::Pen;
using mm::Point;
using mm::Rgb;

namespace {

const swf::Rgba kInk = Rgb(0x0F4C6B), kAccent = Rgb(0xF08A24);

// The emblem the banner shows too: a ring with a play sign, `r` its radius.
void Emblem(Drawing& d, Point c, double r) {
  Path ring;
  ring.Circle(c, r);
  d.Fill(ring, Paint::Radial({c.x - r * 0.3, c.y - r * 0.35}, r * 1.2, {{0, Rgb(0xFFFFFF)}, {1, Rgb(0xDCEBF5)}}));
  d.Stroke(ring, Pen{r * 0.16, kInk});
  Path play;
  play.MoveTo({c.x - r * 0.3, c.y - r * 0.55}).LineTo({c.x + r * 0.6, c.y}).LineTo({c.x - r * 0.3, c.y + r * 0.55}).Close();
  d.Fill(play, Paint::Linear({c.x - r * 0.3, c.y - r * 0.55}, {c.x + r * 0.5, c.y + r * 0.4},
                             {{0, Rgb(0xFFC060)}, {1, kAccent}}));
}

Drawing Logo() {
  Drawing d;
  Path card;
  card.Rect(0, 0, 130, 96);
  d.Fill(card, Paint::Linear({0, 0}, {0, 96}, {{0, Rgb(0xFFFFFF)}, {1, Rgb(0xE4ECFA)}}));
  Path frame;
  // A one-pixel pen runs half a pixel to each side of its path. Inset by 0.5, the frame fills
  // whole pixels and stays inside the 130 x 96 stage.
  frame.Rect(0.5, 0.5, 129, 95);
  d.Stroke(frame, Pen{1, Rgb(0x9AA8D8)});
  // A worksheet: a header row, a grid, a few filled cells.
  Path sheet;
  sheet.Rect(10, 12, 76, 62);
  d.Fill(sheet, Rgb(0xFFFFFF));
  Path header;
  header.Rect(10, 12, 76, 11);
  d.Fill(header, Paint::Linear({0, 12}, {0, 23}, {{0, Rgb(0x3FA66A)}, {1, Rgb(0x23804C)}}));
  Path cells;
  cells.Rect(23, 34, 18, 7).Rect(41, 48, 18, 7).Rect(59, 62, 18, 7);
  d.Fill(cells, Rgb(0xFCE3B8));
  Path grid;
  // Four columns of 19 share the sheet's width of 76, so the inner lines fall at x = 29, 48 and
  // 67, from the header's lower edge to the sheet's.
  for (int i = 1; i < 4; ++i) grid.MoveTo({10.0 + 19 * i, 23}).LineTo({10.0 + 19 * i, 74});
  for (int i = 0; i < 4; ++i) grid.MoveTo({10, 23.0 + 14 * i + 11}).LineTo({86, 23.0 + 14 * i + 11});
  d.Stroke(grid, Pen{0.8, Rgb(0xB8C4D6)});
  // Stroked after the grid, so that the outline covers the ends of the column lines.
  d.Stroke(sheet, Pen{1.2, Rgb(0x5F7FA8)});
  // The animation laid over it, with sparkles.
  Emblem(d, {92, 58}, 24);
  Path sparkles;
  sparkles.Star({108, 18}, 4, 9, 2.5).Star({66, 84}, 4, 5, 1.5).Star({121, 38}, 4, 4.5, 1.3);
  d.Fill(sparkles, Rgb(0xF2B705));
  return d;
}

// One book standing with its cover to the viewer: the cover, its thickness to the
// right and the pages on top, seen a little from above.
void Book(Drawing& d, double x, double bottom, double w, double h, double depth, uint32_t colour, uint32_t band,
          int pattern) {
  const swf::Rgba base = Rgb(colour), dark = mm::Mix(base, Rgb(0x000000), 0.35), light = mm::Mix(base, Rgb(0xFFFFFF), 0.25);
  const double top = bottom - h, dx = depth * 0.8, dy = depth * 0.45;
  Path side;
  side.Polygon({{x + w, top}, {x + w + dx, top - dy}, {x + w + dx, bottom - dy}, {x + w, bottom}});
  d.Fill(side, Paint::Linear({x + w, 0}, {x + w + dx, 0}, {{0, dark}, {1, mm::Mix(dark, Rgb(0x000000), 0.2)}}));
  Path pages;
  pages.Polygon({{x + 2, top}, {x + w, top}, {x + w + dx, top - dy}, {x + 2 + dx, top - dy}});
  d.Fill(pages, Paint::Linear({0, top - dy}, {0, top}, {{0, Rgb(0xFBF6E9)}, {1, Rgb(0xE9DFC6)}}));
  Path cover;
  cover.Rect(x, top, w, h);
  d.Fill(cover, Paint::Linear({x, 0}, {x + w, 0}, {{0, light}, {0.12, base}, {1, mm::Mix(base, Rgb(0x000000), 0.15)}}));
  Path hinge;
  hinge.Rect(x + 5, top, 2, h);
  d.Fill(hinge, mm::WithAlpha(Rgb(0x000000), 0.18));
  // Title band and an ornament of its own for each book.
  Path title;
  title.Rect(x + 12, top + h * 0.16, w - 22, h * 0.16);
  d.Fill(title, Rgb(band));
  Path lines;
  for (int i = 0; i < 3; ++i) lines.Rect(x + 18, top + h * 0.19 + i * h * 0.04, (w - 34) * (i == 1 ? 0.7 : 1), 1.6);
  d.Fill(lines, mm::WithAlpha(base, 0.75));
  const Point c{x + w / 2 + 1, top + h * 0.58};
  Path ornament;
  const double r = std::min(w, h) * 0.18;
  switch (pattern % 4) {
    case 0: ornament.Circle(c, r).Circle(c, r * 0.62); break;
    case 1: ornament.Star(c, 5, r, r * 0.45); break;
    case 2: ornament.Polygon({{c.x, c.y - r}, {c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}}); break;
    default: ornament.Star(c, 8, r, r * 0.7); break;
  }
  d.Fill(ornament, Rgb(band));
  Path foot;
  foot.Rect(x + 12, bottom - h * 0.1, w - 22, 3);
  d.Fill(foot, Rgb(band));
  // Light from the window on the left.
  Path gloss;
  gloss.Rect(x, top, w * 0.45, h);
  d.Fill(gloss, Paint::Linear({x, 0}, {x + w * 0.45, 0}, {{0, Rgb(0xFFFFFF, 60)}, {1, Rgb(0xFFFFFF, 0)}}));
}

Drawing BooksPhoto() {
  Drawing d;
  // The height where wall and desk meet; the wall, wood, shadow and books are all placed from it.
  const double desk = 352;
  Path wall;
  wall.Rect(0, 0, 602, desk);
  d.Fill(wall, Paint::Linear({0, 0}, {0, desk}, {{0, Rgb(0xF6ECDA)}, {1, Rgb(0xE0CBA6)}}));
  d.Glow({130, 80}, 300, 200, {{0, Rgb(0xFFFFFF, 150)}, {1, Rgb(0xFFFFFF, 0)}});
  Path wood;
  wood.Rect(0, desk, 602, 453 - desk);
  d.Fill(wood, Paint::Linear({0, desk}, {0, 453}, {{0, Rgb(0xB07A46)}, {1, Rgb(0x6E4220)}}));
  Path edge;
  edge.Rect(0, desk, 602, 4);
  d.Fill(edge, Rgb(0xC99462));
  // The fixed seed gives the same grain on every run. The draws come from one sequence, so an
  // added or removed Uniform() call changes the lines after it.
  mm::Rng rng(0xB00C5);
  Path grain;
  for (int i = 0; i < 14; ++i) {
    double y = desk + 12 + i * 6.8 + rng.Uniform(-2, 2);
    grain.MoveTo({0, y}).QuadTo({300, y + rng.Uniform(-5, 5)}, {602, y + rng.Uniform(-3, 3)});
  }
  d.Stroke(grain, Pen{0.9, Rgb(0x5A3418, 70)});
  // The shadow on the desk must come before the books, which stand on top of it.
  d.Glow({300, desk + 6}, 270, 16, {{0, Rgb(0x000000, 110)}, {1, Rgb(0x000000, 0)}});
  struct B {
    double x, w, h, depth;
    uint32_t colour, band;
  };
  const B books[] = {{60, 92, 250, 26, 0x2F5D8C, 0xE9C46A},   {158, 86, 232, 22, 0xB23A48, 0xF4E3C1},
                     {250, 98, 268, 30, 0x2A7F62, 0xF1D18A},  {354, 84, 222, 20, 0x6B4C9A, 0xEADCF8},
                     {444, 94, 244, 24, 0xD9822B, 0x3B2A1A}};
  int n = 0;
  // Left to right matters: the first book's side reaches x = 60 + 92 + 20.8 = 172.8, and the
  // second cover, starting at 158, has to hide part of it. The bottom lies 2 pixels below the
  // wall's end, so the books stand on the desk.
  for (const B& b : books) Book(d, b.x, desk + 2, b.w, b.h, b.depth, b.colour, b.band, n++);
  return d;
}

Drawing TitleStrip() {
  Drawing d;
  Path strip;
  strip.Rect(0, 0, 1200, 28);
  d.Fill(strip, Paint::Linear({0, 0}, {0, 28}, {{0, Rgb(0xFBFAFF)}, {0.55, Rgb(0xE3E0FB)}, {1, Rgb(0xC3BDEE)}}));
  d.Glow({300, 4}, 420, 14, {{0, Rgb(0xFFFFFF, 170)}, {1, Rgb(0xFFFFFF, 0)}});
  Path top, bottom;
  top.Rect(0, 0, 1200, 1);
  bottom.Rect(0, 27, 1200, 1);
  d.Fill(top, Rgb(0xFFFFFF));
  d.Fill(bottom, Rgb(0x8C86C8));
  return d;
}

Drawing CloseButton() {
  Drawing d;
  Path button;
  // The half-pixel inset again: with its pen the button spans 0 to 17, the whole stage. The cross
  // runs from 5 to 12, around the same centre of 8.5.
  button.RoundRect(0.5, 0.5, 16, 16, 3);
  d.FillStroke(button, Paint::Linear({0, 0}, {0, 17}, {{0, Rgb(0xF59A8C)}, {0.5, Rgb(0xE0503F)}, {1, Rgb(0xB8301F)}}),
               Pen{1, Rgb(0x8E2418)});
  Path cross;
  cross.MoveTo({5, 5}).LineTo({12, 12}).MoveTo({12, 5}).LineTo({5, 12});
  d.Stroke(cross, Pen{2, Rgb(0xFFFFFF)});
  return d;
}

// Three pixels across: dark, light, dark.
Drawing Border(bool vertical, int length) {
  Drawing d;
  const uint32_t colours[] = {0x7A74BC, 0xB9B4EC, 0x8C86C8};
  for (int i = 0; i < 3; ++i) {
    Path p;
    // `i` steps across the border's thickness: along x for a vertical one, along y for a
    // horizontal one.
    if (vertical) p.Rect(i, 0, 1, length);
    else p.Rect(0, i, length, 1);
    d.Fill(p, Rgb(colours[i]));
  }
  return d;
}
// PictureRow::draw is a plain function pointer without parameters, so each border needs its own
// function. The length must agree with the size in Pictures().
Drawing BorderSide() { return Border(true, 900); }
Drawing BorderBottom() { return Border(false, 1200); }

}  // namespace

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid. The drawing functions get no size: a row's width and height must match the numbers
// written in its function.
const std::vector<PictureRow>& Pictures() {
  static const std::vector<PictureRow> rows = {
      {"logo.swf", 130, 96, Logo, 0xFFFFFF},
      {"books.swf", 602, 453, BooksPhoto, 0xF6ECDA},
      {"title.swf", 1200, 28, TitleStrip, 0xE3E0FB},
      {"close.swf", 17, 17, CloseButton, 0xE3E0FB},
      {"border-side.swf", 3, 900, BorderSide, 0x8C86C8},
      {"border-bottom.swf", 1200, 3, BorderBottom, 0x8C86C8},
  };
  return rows;
}

swf::Movie MakePicture(const PictureRow& row) {
  mm::MovieMaker movie(row.width, row.height, 1, 24, 6);
  movie.Background(Rgb(row.background));
  // The drawing function runs here, anew for each call.
  movie.timeline().Place(0, 1, movie.Add(row.draw()));
  return movie.Finish();
}

mm::Drawing IconDrawing() {
  Drawing d;
  Path sheet;
  sheet.RoundRect(1, 2, 16, 18, 2);
  d.FillStroke(sheet, Rgb(0xFFFFFF), Pen{1, Rgb(0x23804C)});
  Path header;
  header.Rect(1.5, 2.5, 15, 4);
  d.Fill(header, Rgb(0x3FA66A));
  Path grid;
  for (int i = 0; i < 3; ++i) grid.MoveTo({2, 10.0 + 3.5 * i}).LineTo({16, 10.0 + 3.5 * i});
  d.Stroke(grid, Pen{0.8, Rgb(0xB8C4D6)});
  // The ring's pen adds 0.08 of the radius outside it: 15.5 + 7.5 + 0.6 = 23.6, just inside the
  // 24-pixel square.
  Emblem(d, {15.5, 15.5}, 7.5);
  return d;
}

namespace {

// The 256 colours: a 6 x 6 x 6 cube, then 40 greys between black and white.
struct Palette {
  uint8_t rgb[256][3];
  Palette() {
    for (int i = 0; i < 216; ++i) {
      // Red changes slowest and blue fastest, in steps of 51 from 0 to 255. Index 123 gives 123 /
      // 36 = 3, 20 % 6 = 2 and 123 % 6 = 3, the colour (153, 102, 153).
      rgb[i][0] = uint8_t(51 * (i / 36));
      rgb[i][1] = uint8_t(51 * (i / 6 % 6));
      rgb[i][2] = uint8_t(51 * (i % 6));
    }
    for (int i = 0; i < 40; ++i) {
      // Dividing by 41 leaves out black and white, which the cube already has: the greys run from
      // 6 to 249.
      const uint8_t g = uint8_t(std::lround((i + 1) * 255.0 / 41));
      rgb[216 + i][0] = rgb[216 + i][1] = rgb[216 + i][2] = g;
    }
  }
  uint8_t Nearest(int r, int g, int b) const {
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 256; ++i) {
      long dr = r - rgb[i][0], dg = g - rgb[i][1], db = b - rgb[i][2];
      // A weighted squared distance in which green counts most and blue least. On a tie the lower
      // index stays, since only a smaller distance replaces it.
      long dist = dr * dr * 3 + dg * dg * 4 + db * db * 2;
      if (best_d < 0 || dist < best_d) best_d = dist, best = i;
    }
    return uint8_t(best);
  }
};

void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  // Low half first, so the bytes come out little-endian: 0x12345678 is written as 78 56 34 12.
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

// One image of the icon file: the header, the palette, the colour rows and the
// mask rows, both bottom-up.
std::vector<uint8_t> IconImage(const swf::Canvas& c, const Palette& pal) {
  const int w = c.width, h = c.height;
  // Rows of both parts are padded to a multiple of 4 bytes. At a width of 24 a colour row takes 24
  // bytes, and a mask row needs 3 and takes 4.
  const int xor_stride = (w + 3) / 4 * 4, and_stride = ((w + 7) / 8 + 3) / 4 * 4;
  std::vector<uint8_t> o;
  Put32(o, 40);
  Put32(o, uint32_t(w));
  // The icon format counts the colour rows and the mask rows together, hence twice the height.
  Put32(o, uint32_t(h * 2));
  Put16(o, 1);
  Put16(o, 8);
  Put32(o, 0);
  Put32(o, uint32_t(xor_stride * h + and_stride * h));
  Put32(o, 0);
  Put32(o, 0);
  Put32(o, 256);
  Put32(o, 0);
  for (const auto& e : pal.rgb) {
    // Palette entries are stored as blue, green, red and a zero byte, 1024 bytes in all.
    o.push_back(e[2]);
    o.push_back(e[1]);
    o.push_back(e[0]);
    o.push_back(0);
  }
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < xor_stride; ++x) {
      // Transparent pixels and padding keep index 0, which is black. Under a set mask bit another
      // colour would be XORed into the background.
      uint8_t index = 0;
      if (x < w) {
        const uint32_t p = c.pixels[size_t(y) * size_t(w) + size_t(x)];
        const int a = int(p >> 24);
        if (a >= 128) {
          // The canvas holds colours multiplied by alpha; this divides it out again, rounded and
          // capped at 255. With a = 200, 100 becomes (25500 + 100) / 200 = 128. The threshold
          // above keeps `a` from being zero.
          auto un = [a](uint32_t v) { return int(std::min<uint32_t>(255, (v * 255 + uint32_t(a) / 2) / uint32_t(a))); };
          index = pal.Nearest(un((p >> 16) & 255), un((p >> 8) & 255), un(p & 255));
        }
      }
      o.push_back(index);
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    // A set bit means transparent, the leftmost pixel in the highest bit: x = 10 sets 0x20 in byte
    // 1. The alpha limit must equal the one used for the colours, or the two parts disagree.
    std::vector<uint8_t> row(size_t(and_stride), 0);
    for (int x = 0; x < w; ++x)
      if ((c.pixels[size_t(y) * size_t(w) + size_t(x)] >> 24) < 128) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    o.insert(o.end(), row.begin(), row.end());
  }
  return o;
}

}  // namespace

std::vector<uint8_t> MakeIcon() {
  mm::MovieMaker maker(24, 24, 1, 24, 6);
  maker.timeline().Place(0, 1, maker.Add(IconDrawing()));
  const std::vector<uint8_t> bytes = swf::WriteMovie(maker.Finish());
  // The player gets the movie as read back from its written bytes, not the maker's own object.
  auto movie = std::make_shared<const swf::Movie>(swf::ParseMovie(bytes.data(), bytes.size()));
  swf::MoviePlayer player(movie);
  const Palette palette;
  std::vector<std::vector<uint8_t>> images;
  for (int size : {16, 24}) {
    swf::Canvas canvas(size, size);
    swf::View view;
    // The stage is measured in twips, 20 to a pixel. For size 16 the scale is 1/30, which turns
    // the 480 twips of the stage into 16 pixels.
    view.scale = size / 24.0 / 20.0;
    player.Render(canvas, view, true);
    images.push_back(IconImage(canvas, palette));
  }
  std::vector<uint8_t> o;
  Put16(o, 0);
  Put16(o, 1);
  Put16(o, uint32_t(images.size()));
  // Image data starts after the 6-byte header and one 16-byte entry per image: at 38 for two. The
  // first image takes 40 + 1024 + 256 + 64 = 1384 bytes, so the second starts at 1422.
  uint32_t offset = 6 + 16 * uint32_t(images.size());
  // Must list the sizes in the order of the rendering loop, since both are matched by index.
  const int sizes[] = {16, 24};
  for (size_t i = 0; i < images.size(); ++i) {
    o.push_back(uint8_t(sizes[i]));
    o.push_back(uint8_t(sizes[i]));
    o.push_back(0);  // 256 colours
    o.push_back(0);
    Put16(o, 1);
    Put16(o, 8);
    Put32(o, uint32_t(images[i].size()));
    Put32(o, offset);
    offset += uint32_t(images[i].size());
  }
  // Appended in the order of the entries, as their offsets assume.
  for (const auto& img : images) o.insert(o.end(), img.begin(), img.end());
  return o;
}

}  // namespace pm
