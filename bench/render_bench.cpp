// Renders every frame of each movie at 1920x1080 with our renderer and, in the
// same run, with cairo drawing the same shapes (same edges, fills, gradients,
// strokes and transforms; curves as cairo curves), and prints both times.
//
//   render_bench [--quality Q] [--digest] [FILE...]   (default: the effect movies A.dll ..
//   M.dll of the build, at quality high, as the overlay plays them)
//
// --digest also prints, per movie, a digest of every frame's pixels as we draw them
// (taken outside the timing) and of the same frames drawn by their changes
// (RenderChanges, which draws clipped to what changed), so that two builds can be
// shown to draw the same; it leaves cairo out.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../swf/src/render/shape_builder.h"
#include "swf/reader.h"
#include "swf/render.h"

#if __has_include(<cairo.h>)
#include <cairo.h>
// Set only where cairo's header is found. Without it the cairo side is left out, its time stays 0
// and the ratio column prints 0.00.
#define HAVE_CAIRO 1
#endif

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

#ifdef HAVE_CAIRO

// A colour as cairo takes it: each channel from 0 to 1, with the colour channels not multiplied by
// alpha.
struct Rgbaf {
  double r, g, b, a;
};

// Applies the instance's colour transform in 0..255 units, clamps, then scales to 0..1. A channel
// of 200 with a factor of 0.5 and an addend of 30 gives 130, so about 0.51.
Rgbaf Transform(const swf::Rgba& c, const swf::ShapeInstance& s) {
  double in[4] = {double(c.r), double(c.g), double(c.b), double(c.a)};
  double out[4];
  for (int i = 0; i < 4; ++i) out[i] = std::fmin(std::fmax(in[i] * s.color_mul[i] + s.color_add[i], 0), 255) / 255;
  return {out[0], out[1], out[2], out[3]};
}

// A cairo source for a fill style, in shape coordinates.
cairo_pattern_t* PatternFor(const swf::FillStyle& f, const swf::ShapeInstance& s) {
  using swf::FillType;
  if (f.type == FillType::Solid) {
    Rgbaf c = Transform(f.color, s);
    return cairo_pattern_create_rgba(c.r, c.g, c.b, c.a);
  }
  // Any fill that is neither solid nor one of these gradients is drawn as flat, opaque light grey,
  // without the colour transform.
  if (f.type != FillType::LinearGradient && f.type != FillType::RadialGradient && f.type != FillType::FocalGradient)
    return cairo_pattern_create_rgba(0.75, 0.75, 0.75, 1);
  // Scale and skew are 16.16 fixed point (65536 is 1.0), while the translation is already in shape
  // units. Cairo's field order is xx, yx, xy, yy, x0, y0, so r0 goes to yx and r1 to xy.
  const swf::Matrix& m = f.matrix;
  cairo_matrix_t pm = {m.sx / 65536.0, m.r0 / 65536.0, m.r1 / 65536.0, m.sy / 65536.0, double(m.tx), double(m.ty)};
  if (f.gradient.records.empty() || std::fabs(pm.xx * pm.yy - pm.xy * pm.yx) < 1e-7) {
    // A gradient squashed below half a pixel (cairo runs out of memory on those): its last colour.
    Rgbaf c = f.gradient.records.empty() ? Rgbaf{0, 0, 0, 0} : Transform(f.gradient.records.back().color, s);
    return cairo_pattern_create_rgba(c.r, c.g, c.b, c.a);
  }
  // The fill's matrix takes gradient space to the shape, but a cairo pattern matrix takes the
  // shape to pattern space, hence the inverse. A singular matrix has none, so the determinant test
  // above must come first.
  cairo_matrix_invert(&pm);
  cairo_pattern_t* p;
  if (f.type == FillType::LinearGradient) {
    p = cairo_pattern_create_linear(-16384, 0, 16384, 0);
  } else {
    // The focal point is in 256ths of the radius: 128 gives 0.5, so 8192 units right of the
    // centre. The other radial gradients start at the centre.
    double focal = f.type == FillType::FocalGradient ? f.gradient.focal_point / 256.0 * 16384 : 0;
    p = cairo_pattern_create_radial(focal, 0, 0, 0, 0, 16384);
  }
  for (const swf::GradientRecord& r : f.gradient.records) {
    Rgbaf c = Transform(r.color, s);
    cairo_pattern_add_color_stop_rgba(p, r.ratio / 255.0, c.r, c.g, c.b, c.a);
  }
  cairo_pattern_set_extend(p, f.gradient.spread == swf::SpreadMode::Reflect  ? CAIRO_EXTEND_REFLECT
                              : f.gradient.spread == swf::SpreadMode::Repeat ? CAIRO_EXTEND_REPEAT
                                                                             : CAIRO_EXTEND_PAD);
  cairo_pattern_set_matrix(p, &pm);
  // The caller owns the returned pattern and has to destroy it.
  return p;
}

// Appends one edge to the current path. A new subpath starts only where the edge does not begin at
// the pen, so touching edges stay joined. `open` is false before the first edge, and the pen's
// position is not looked at until it is true.
void AddEdge(cairo_t* cr, const swf::Edge& e, bool& open, swf::Point& pen) {
  if (!open || e.a.x != pen.x || e.a.y != pen.y) cairo_move_to(cr, e.a.x, e.a.y);
  open = true;
  // Cairo has only cubic curves. A quadratic one becomes the same cubic when each control point
  // lies two thirds of the way from its end to the quadratic's control: with x going 0, 30, 60
  // they fall at 20 and 40.
  if (e.curve) {
    cairo_curve_to(cr, e.a.x + 2.0 / 3 * (e.control.x - e.a.x), e.a.y + 2.0 / 3 * (e.control.y - e.a.y),
                   e.b.x + 2.0 / 3 * (e.control.x - e.b.x), e.b.y + 2.0 / 3 * (e.control.y - e.b.y), e.b.x, e.b.y);
  } else {
    cairo_line_to(cr, e.b.x, e.b.y);
  }
  pen = e.b;
}

// Draws a movie's frames onto one surface that is reused from frame to frame. The cache is keyed
// by the shapes' addresses, so an instance must not outlive the movie whose shapes it has drawn.
class CairoRenderer {
 public:
  CairoRenderer() {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cr_ = cairo_create(surface_);
  }
  ~CairoRenderer() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  void Frame(const swf::MoviePlayer& player, const swf::View& view) {
    // Draw leaves the last shape's matrix on the context.
    cairo_identity_matrix(cr_);
    swf::Rgba bg = player.background();
    cairo_set_source_rgb(cr_, bg.r / 255.0, bg.g / 255.0, bg.b / 255.0);
    // SOURCE replaces the previous frame's pixels outright; the shapes then need OVER to blend
    // with what lies below them.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    player.VisitShapes(view, [this](const swf::ShapeInstance& s) {
      if (s.is_mask) return;  // masks are left out on this side
      Draw(s);
    });
    // Finishes any pending drawing, so that its cost falls inside the caller's timing.
    cairo_surface_flush(surface_);
    // An error sticks to a cairo context and turns later drawing on it into no-ops, so without a
    // new context one bad shape would blank the frames that follow.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {  // cairo gave up on this frame: start afresh
      // Only the first error is printed; the others are just counted, one per failed frame.
      if (errors_++ == 0) std::fprintf(stderr, "cairo: %s\n", cairo_status_to_string(cairo_status(cr_)));
      cairo_destroy(cr_);
      cr_ = cairo_create(surface_);
    }
  }
  int errors() const { return errors_; }

  void Save(const std::string& path) { cairo_surface_write_to_png(surface_, path.c_str()); }

 private:
  // An ordinary shape is built once and kept. A morph is rebuilt at each call into the one
  // `morph_`, so the reference returned for it holds only until the next morph.
  const swf::BuiltShape& Built(const swf::ShapeInstance& s) {
    if (s.is_morph) {
      morph_ = swf::BuildShape(*s.shape, s.non_zero);
      return morph_;
    }
    auto it = cache_.find(s.shape);
    if (it == cache_.end()) it = cache_.emplace(s.shape, swf::BuildShape(*s.shape, s.non_zero)).first;
    return it->second;
  }

  void Draw(const swf::ShapeInstance& s) {
    // Shapes scaled down to nothing (cairo refuses singular transforms, and its
    // stroker runs out of memory on nearly singular ones) are left out.
    if (std::fabs(s.a * s.d - s.b * s.c) < 1e-6) return;
    const swf::BuiltShape& shape = Built(s);
    cairo_matrix_t m = {s.a, s.b, s.c, s.d, s.tx, s.ty};
    cairo_set_matrix(cr_, &m);
    cairo_set_fill_rule(cr_, shape.non_zero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    // The square root of the area scale serves as a single scale for line widths, even when x and
    // y are scaled differently.
    double scale = std::sqrt(std::fabs(s.a * s.d - s.b * s.c));
    for (const swf::StyleGroup& g : shape.groups) {
      for (size_t i = 0; i < g.fills.size(); ++i) {
        if (g.fill_edges[i].empty()) continue;
        bool open = false;
        swf::Point pen;
        for (const swf::Edge& e : g.fill_edges[i]) AddEdge(cr_, e, open, pen);
        cairo_pattern_t* p = PatternFor(g.fills[i], s);
        cairo_set_source(cr_, p);
        // Filling closes open subpaths by itself and clears the path, so the next fill starts
        // empty.
        cairo_fill(cr_);
        // The context holds its own reference to the source, so ours can go at once.
        cairo_pattern_destroy(p);
      }
      for (size_t i = 0; i < g.lines.size(); ++i) {
        if (g.strokes[i].empty()) continue;
        const swf::LineStyle& l = g.lines[i];
        // All paths of one line style are gathered and stroked in one go, so a translucent line is
        // not blended twice where its paths cross.
        for (const swf::StrokePath& path : g.strokes[i]) {
          bool open = false;
          swf::Point pen;
          for (const swf::Edge& e : path.edges) AddEdge(cr_, e, open, pen);
          // Closing gives the meeting ends a join instead of two caps.
          if (path.closed) cairo_close_path(cr_);
        }
        // Widths are in shape units, and a line is kept at least about a pixel wide: at scale 0.05
        // the minimum is 20 units, so a width of 10 becomes 20.
        cairo_set_line_width(cr_, std::fmax(l.width, scale > 0 ? 1 / scale : 1));
        // Cairo has one cap setting for both ends, so the start cap stands for the two.
        cairo_set_line_cap(cr_, l.start_cap == swf::CapStyle::None     ? CAIRO_LINE_CAP_BUTT
                                : l.start_cap == swf::CapStyle::Square ? CAIRO_LINE_CAP_SQUARE
                                                                       : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr_, l.join == swf::JoinStyle::Bevel   ? CAIRO_LINE_JOIN_BEVEL
                                 : l.join == swf::JoinStyle::Miter ? CAIRO_LINE_JOIN_MITER
                                                                   : CAIRO_LINE_JOIN_ROUND);
        // The limit is 8.8 fixed point: 768 means 3.0.
        cairo_set_miter_limit(cr_, l.miter_limit / 256.0);
        // A plain line colour is wrapped as a solid fill, so that it passes through the same
        // colour transform.
        cairo_pattern_t* p =
            l.has_fill ? PatternFor(l.fill, s) : PatternFor(swf::FillStyle{swf::FillType::Solid, l.color}, s);
        cairo_set_source(cr_, p);
        cairo_stroke(cr_);
        cairo_pattern_destroy(p);
      }
    }
  }

  cairo_surface_t* surface_;
  cairo_t* cr_;
  int errors_ = 0;
  std::unordered_map<const swf::Shape*, swf::BuiltShape> cache_;
  swf::BuiltShape morph_;
};

#endif  // HAVE_CAIRO

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  swf::Quality quality = swf::Quality::High;
  bool digest = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--digest") {
      digest = true;
      continue;
    }
    if (std::string(argv[i]) == "--quality" && i + 1 < argc) {
      if (!swf::ParseQuality(argv[++i], quality)) {
        std::fprintf(stderr, "render_bench: unknown quality %s\n", argv[i]);
        return 2;
      }
      continue;
    }
    files.push_back(argv[i]);
  }
  std::printf("quality %s\n", swf::QualityName(quality));
  if (files.empty())
    for (char c = 'A'; c <= 'M'; ++c) files.push_back(std::string(TESSALY_DATA_DIR) + "/" + c + ".dll");

  double ours_total = 0, cairo_total = 0;
  int movies = 0;
  std::printf("%-40s %7s %10s %10s %7s\n", "movie", "frames", "ours ms", "cairo ms", "ratio");
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unparsable movie is skipped and stays out of the totals; the run goes on.
    if (!in) {
      std::printf("%-40s skipped (missing)\n", path.c_str());
      continue;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::shared_ptr<swf::Movie> movie;
    try {
      movie = std::make_shared<swf::Movie>(swf::ParseMovie(data.data(), data.size()));
    } catch (const swf::Error& e) {
      std::printf("%-40s skipped (%s)\n", path.c_str(), e.what());
      continue;
    }
    swf::MoviePlayer player(movie);
    swf::View view = swf::FitView(movie->info.frame, kWidth, kHeight);
    view.quality = quality;
    swf::Canvas canvas(kWidth, kHeight);
    int frames = player.frame_count();
    int first = 0;
    if (const char* only = std::getenv("RENDER_BENCH_FRAME")) {  // one frame, for a closer look
      // Counted from 0 and held to the last frame: 99 in a movie of 10 frames gives 9. `frames`
      // then becomes the end of the range, so the loops below run once.
      first = std::min(std::atoi(only), frames - 1);
      frames = first + 1;
    }

    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the frames' pixels
    double hashing = 0;
    auto t0 = Clock::now();
    for (int f = first; f < frames; ++f) {
      player.Seek(f);
      player.Render(canvas, view, false);
      if (digest) {
        const auto h0 = Clock::now();
        // Mixes in a whole 32-bit pixel per step, not a byte, so the value compares only with
        // digests made the same way.
        for (uint32_t p : canvas.pixels) hash = (hash ^ p) * 1099511628211ull;
        hashing += Seconds(h0, Clock::now());
      }
    }
    auto t1 = Clock::now();
    // The timeline's own cost, taken out of both sides.
    for (int f = first; f < frames; ++f) player.Seek(f);
    auto t2 = Clock::now();
    double timeline = Seconds(t1, t2);
    // The first pass seeks, draws and perhaps hashes; what is not drawing is taken off. A pass of
    // 900 ms with 100 ms of seeking and 50 ms of hashing leaves 750 ms.
    double ours = Seconds(t0, t1) - timeline - hashing;
    double cairo = 0;
#ifdef HAVE_CAIRO
    if (!digest) {
      // Made afresh for each movie and before the clock starts. Its shape cache is empty, so
      // building the shapes counts towards cairo's time.
      CairoRenderer cr;
      auto t3 = Clock::now();
      for (int f = first; f < frames; ++f) {
        player.Seek(f);
        cr.Frame(player, view);
      }
      cairo = Seconds(t3, Clock::now()) - timeline;
      if (cr.errors()) std::printf("  (cairo failed on %d frames of this movie)\n", cr.errors());
      // Saves the last frame drawn, outside the timing. The number counts measured movies from 0,
      // so the prefix "out" gives out.0.png for the first.
      if (const char* dump = std::getenv("RENDER_BENCH_PNG"))
        cr.Save(std::string(dump) + "." + std::to_string(movies) + ".png");
    }
#endif
    ours_total += ours;
    cairo_total += cairo;
    ++movies;
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::printf("%-40s %7d %10.1f %10.1f %7.2f\n", name.c_str(), frames, ours * 1000, cairo * 1000,
                cairo > 0 ? ours / cairo : 0.0);
    if (digest) {
      uint64_t by_changes = 14695981039346656037ull;
      // A second player and canvas, so nothing carries over from the timed pass. The canvas is
      // kept between frames because RenderChanges draws only what changed, and it is hashed whole,
      // so a pixel wrongly left from an earlier frame alters the digest.
      swf::MoviePlayer again(movie);
      swf::Canvas drawn(kWidth, kHeight);
      std::vector<swf::PixelRect> changed;
      for (int f = first; f < frames; ++f) {
        again.Seek(f);
        again.RenderChanges(drawn, view, false, changed);
        for (uint32_t p : drawn.pixels) by_changes = (by_changes ^ p) * 1099511628211ull;
      }
      std::printf("  digest %016llx, by changes %016llx\n", static_cast<unsigned long long>(hash),
                  static_cast<unsigned long long>(by_changes));
    }
  }
  // Having no movies is not a failure, and leaving here avoids dividing zero totals below.
  if (movies == 0) {
    std::printf("no movies found\n");
    return 0;
  }
#ifdef HAVE_CAIRO
  // The ratio is of the summed times, so slow movies weigh more than in a mean of the ratios
  // above.
  std::printf("total: ours %.1f ms, cairo %.1f ms, ours/cairo %.2f (below 1: ours faster)\n", ours_total * 1000,
              cairo_total * 1000, ours_total / cairo_total);
#else
  std::printf("total: ours %.1f ms (built without cairo)\n", ours_total * 1000);
#endif
  return 0;
}
