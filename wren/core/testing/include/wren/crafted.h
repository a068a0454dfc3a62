// Movies made to strain the player, for its tests, benchmarks and fuzz seeds: each
// small as a file and costly once read or drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wren::crafted {

// One shape of `edges` short edges, filled and stroked, on a 550 x 400 stage (CWS:
// a million edges make a file of a few KB that takes over 60 MB once read).
std::vector<uint8_t> ManyEdgeShape(size_t edges);

// A small playable movie (CWS) with one tag the player does not use, of
// `body_bytes` zero bytes, between its shape and its first frame (250 MB make a
// file of about 250 KB).
std::vector<uint8_t> UnknownTagBomb(size_t body_bytes);

// A looping movie of `frames` frames whose one shape, filled and stroked, is a
// zigzag of `long_edges` edges over the whole 550 x 400 stage (long to draw, little
// to hold) and one of `short_edges` edges of a fifth of a pixel in a corner (quick
// to draw, costly to hold: about 300 bytes each once read and built) (CWS).
std::vector<uint8_t> SlowFrames(size_t long_edges, int frames, size_t short_edges = 0);

// A light movie whose stage is a thin strip (550 x 8): its frames cost little, so
// that what a movie it replaces gives back shows.
std::vector<uint8_t> ThinStrip();

}  // namespace wren::crafted
