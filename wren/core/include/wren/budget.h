// The player's memory in a 32-bit host: one budget for every movie of the process
// (their parsed forms, what drawing them keeps, their frames), and what it allows
// one movie.
//
// Why these figures: the player runs inside a 32-bit Excel, whose 2 GB (4 GB when
// large-address aware) of address space it shares with Excel's own workbooks,
// add-ins and their fragmentation; an allocation the player makes is one Excel
// cannot. 192 MB in all is under a tenth of the smallest such space and leaves
// room below 256 MB for what is not counted (code, thread stacks, heap overhead).
// A movie replaced without CloseFlash is still held while the next one is read, so
// two movies must fit at once: one movie gets at most half, 96 MB, in two parts of
// 48 MB each, its data (the parsed form, its timelines and built shapes) and its
// frames. The effects take a few MB of data; the frames of a 1920 x 1080 work area
// about 8 MB, of a 3840 x 2160 one 32 MB.
#pragma once

#include <cstddef>

#include "swf/memory.h"

namespace wren {

constexpr size_t kMegabyte = size_t(1) << 20;
constexpr size_t kPlayerBudget = 192 * kMegabyte;
constexpr size_t kMovieDataLimit = 48 * kMegabyte;
constexpr size_t kFramesLimit = 48 * kMegabyte;

// What one frame pixel costs while a movie plays: the canvas it is drawn in (the
// overlay's windows are handed their pixels from it a tile at a time, through one
// buffer of a tile, at most kTileBufferBytes: a ninth of the largest frame and a
// cell more each way; the rasterizer keeps rows, not frames).
constexpr size_t kBytesPerFramePixel = 4;
constexpr size_t kTileBufferBytes = 8 * kMegabyte;
// The largest frame the overlay draws, in pixels: what the frames' share holds
// (10.5 million pixels; the whole work area of a 3840 x 2160 screen is 8.3 million,
// so a 4K screen is covered as a 1080p one is); a larger work area gets the largest
// frame of the movie's shape within it, centred.
constexpr size_t kMaxFramePixels = (kFramesLimit - kTileBufferBytes) / kBytesPerFramePixel;

// Largest movie file the player reads; the effects are a few hundred KB.
constexpr size_t kMaxFileBytes = 32 * kMegabyte;

// How long a take waits for memory that a replaced or closed movie is giving back
// (it gives it back within a band of edges, about 100 ms at most).
constexpr int kGiveBackWaitMs = 1000;

// The process's one pool, of kPlayerBudget bytes. Never destroyed.
swf::MemoryPool& PlayerMemory();

}  // namespace wren
