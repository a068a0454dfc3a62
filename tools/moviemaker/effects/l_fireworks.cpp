// L: fireworks bursting. (First cut: a soft glow that fades in and out; the full
// animation replaces it.)
#include "effects.h"
#include "timeline.h"

namespace mm {

swf::Movie MakeFireworks() {
  constexpr int kFrames = 96;
  MovieMaker movie(kStageWidth, kStageHeight, kFrames);
  movie.Background(Rgb(0xFFFFFF));
  Drawing glow;
  Path disc;
  disc.Circle({0, 0}, 60);
  glow.Fill(disc, Paint::Radial({0, 0}, 60, {{0, Rgb(0xFFE080)}, {1, Rgb(0xFFB040, 0)}}));
  uint16_t id = movie.Add(glow);
  movie.timeline().Show(1, id, 0, kFrames - 1, [](int frame) {
    Pose p;
    p.transform = Place({400, 300}, 0, 1);
    p.alpha = FadeInOut(frame, kFrames, 24, 24);
    return p;
  });
  return movie.Finish();
}

}  // namespace mm
