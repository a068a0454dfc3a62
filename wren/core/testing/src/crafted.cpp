/*
 * Builds small SWF files in memory for putting load on a player. Most are put together as a
 * swf::Movie: Stage sets the header and background, Shape makes the one shape, Place and ShowFrame
 * make the frames, and swf::WriteMovie turns it all into bytes. The frame count given to Stage has
 * to match the ShowFrame tags added after it. UnknownTagBomb writes the outer file itself, so that
 * its huge tag body is never held whole in memory.
 */
#include "wren/crafted.h"

#include <zlib.h>

#include <algorithm>

#include "swf/types.h"
#include "swf/writer.h"

namespace wren::crafted {
namespace {

constexpr swf::Twips kWidth = 550 * 20, kHeight = 400 * 20;

swf::Movie Stage(int frames) {
  swf::Movie movie;
  movie.info.compression = swf::Compression::Zlib;
  movie.info.version = 10;
  movie.info.frame = swf::Rect{0, kWidth, 0, kHeight};
  movie.info.frame_rate = 24 << 8;
  movie.info.frame_count = uint16_t(frames);
  swf::SetBackgroundColor background;
  background.color = swf::Rgba{255, 255, 255, 255};
  movie.tags.push_back(background);
  return movie;
}

// Shape 1: a fill and a 2-pixel line, then `edges` edges from (x, y) made by `edge`.
template <class EdgeFn>
swf::DefineShape Shape(size_t edges, swf::Twips x, swf::Twips y, EdgeFn&& edge) {
  swf::DefineShape shape;
  shape.id = 1;
  shape.bounds = swf::Rect{0, kWidth, 0, kHeight};
  swf::FillStyle fill;
  fill.color = swf::Rgba{40, 120, 220, 255};
  swf::LineStyle line;
  line.width = 40;
  line.color = swf::Rgba{20, 20, 20, 255};
  shape.shape.fills = {fill};
  shape.shape.lines = {line};
  swf::ShapeRecord start = swf::ShapeRecord::MoveTo(x, y);
  start.has_fill1 = start.has_line = true;
  start.fill1 = start.line = 1;
  shape.shape.records.reserve(edges + 1);
  shape.shape.records.push_back(start);
  for (size_t i = 0; i < edges; ++i) shape.shape.records.push_back(edge(i));
  return shape;
}

swf::PlaceObject Place(int frame) {
  swf::PlaceObject place;
  place.depth = 1;
  // The first frame places character 1; later ones move what is already at depth 1, so they name
  // no character.
  place.move = frame > 0;
  if (frame == 0) place.character_id = 1;
  swf::Matrix m;
  m.tx = (frame % 2) * 200;  // moves a little, so that every frame is drawn anew
  place.matrix = m;
  return place;
}

}  // namespace

std::vector<uint8_t> ManyEdgeShape(size_t edges) {
  swf::Movie movie = Stage(1);
  // A tight zigzag that comes back to where it started every four edges.
  movie.tags.push_back(Shape(edges, 2000, 2000, [](size_t i) {
    // The path goes (2000, 2000), (2004, 2004), (2008, 2000), (2004, 2004) and back to (2000,
    // 2000); repeating the same four records is what lets zlib shrink the file so far.
    static const swf::Twips dx[4] = {4, 4, -4, -4}, dy[4] = {4, -4, 4, -4};
    return swf::ShapeRecord::Line(dx[i % 4], dy[i % 4]);
  }));
  movie.tags.push_back(Place(0));
  movie.tags.push_back(swf::ShowFrame{});
  return swf::WriteMovie(movie);
}

std::vector<uint8_t> SlowFrames(size_t long_edges, int frames, size_t short_edges) {
  swf::Movie movie = Stage(frames);
  // 1000 long edges give a step of 11 twips. Above 11000 the division gives 0, so the step is held
  // at 1; the inner max avoids dividing by zero.
  const swf::Twips step = std::max<swf::Twips>(1, swf::Twips(kWidth / std::max<size_t>(long_edges, 1)));
  movie.tags.push_back(Shape(long_edges + short_edges, 0, 0, [=](size_t i) {
    if (i < long_edges) return swf::ShapeRecord::Line(step, i % 2 ? -kHeight : kHeight);  // top to bottom and back
    // The index is not counted afresh here, but any four steps in a row still add up to zero, so
    // the path stays where the zigzag ended.
    static const swf::Twips dx[4] = {4, 4, -4, -4}, dy[4] = {4, -4, 4, -4};
    return swf::ShapeRecord::Line(dx[i % 4], dy[i % 4]);
  }));
  for (int f = 0; f < frames; ++f) {
    movie.tags.push_back(Place(f));
    movie.tags.push_back(swf::ShowFrame{});
  }
  return swf::WriteMovie(movie);
}

std::vector<uint8_t> ThinStrip() {
  swf::Movie movie = Stage(4);
  movie.info.frame = swf::Rect{0, kWidth, 0, 8 * 20};
  movie.tags.push_back(Shape(4, 0, 0, [](size_t i) {
    static const swf::Twips dx[4] = {400, 0, -400, 0}, dy[4] = {0, 160, 0, -160};
    return swf::ShapeRecord::Line(dx[i], dy[i]);
  }));
  for (int f = 0; f < 4; ++f) {
    movie.tags.push_back(Place(f));
    movie.tags.push_back(swf::ShowFrame{});
  }
  return swf::WriteMovie(movie);
}

std::vector<uint8_t> UnknownTagBomb(size_t body_bytes) {
  // The movie around the tag, uncompressed, without its End tag.
  swf::Movie movie = Stage(1);
  movie.info.compression = swf::Compression::None;
  movie.tags.push_back(Shape(4, 2000, 2000, [](size_t i) {
    static const swf::Twips dx[4] = {4000, 0, -4000, 0}, dy[4] = {0, 4000, 0, -4000};
    return swf::ShapeRecord::Line(dx[i], dy[i]);
  }));
  movie.tags.push_back(Place(0));
  const std::vector<uint8_t> plain = swf::WriteMovie(movie);
  // Drops the 8 bytes of signature, version and length, which are written anew below, and the
  // 2-byte End tag, so that more tags can follow.
  const std::vector<uint8_t> head(plain.begin() + 8, plain.end() - 2);
  // Six low bits all set announce a 32-bit length after the code: 87 << 6 | 0x3F is 0x15FF, stored
  // as FF 15.
  const uint8_t tag_header[6] = {uint8_t((87 << 6 | 0x3F) & 0xFF), uint8_t((87 << 6 | 0x3F) >> 8),
                                 uint8_t(body_bytes), uint8_t(body_bytes >> 8), uint8_t(body_bytes >> 16),
                                 uint8_t(body_bytes >> 24)};
  const uint8_t tail[4] = {0x40, 0x00, 0x00, 0x00};  // ShowFrame, End
  // The header gives the length uncompressed, including its own 8 bytes, which stay outside the
  // zlib stream.
  const uint64_t length = 8 + head.size() + sizeof tag_header + body_bytes + sizeof tail;

  std::vector<uint8_t> out = {'C', 'W', 'S', 10};
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (8 * i)));
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  std::vector<uint8_t> zeros(1 << 16, 0), piece(1 << 16);
  auto feed = [&](const uint8_t* data, size_t size, int flush) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    // Room left in piece means deflate has taken all the input and has no more output waiting for
    // this flush mode.
    do {
      z.next_out = piece.data();
      z.avail_out = uInt(piece.size());
      deflate(&z, flush);
      out.insert(out.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  feed(head.data(), head.size(), Z_NO_FLUSH);
  feed(tag_header, sizeof tag_header, Z_NO_FLUSH);
  for (size_t left = body_bytes; left > 0;) {
    const size_t n = std::min(left, zeros.size());
    feed(zeros.data(), n, Z_NO_FLUSH);
    left -= n;
  }
  // Only the last piece may finish the stream, as deflate takes no more input after that.
  feed(tail, sizeof tail, Z_FINISH);
  deflateEnd(&z);
  return out;
}

}  // namespace wren::crafted
