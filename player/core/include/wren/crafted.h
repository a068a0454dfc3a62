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

// A looping movie of `frames` frames whose one shape, a zigzag of `edges` edges over
// the whole 550 x 400 stage, filled and stroked, takes long to draw and little to
// hold (CWS).
std::vector<uint8_t> SlowFrames(size_t edges, int frames);

}  // namespace wren::crafted
