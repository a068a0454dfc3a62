// LZMA decoding as described in the LZMA SDK's format documentation: a range
// decoder driving adaptive bit models for literals, matches and repeated matches.
// The output buffer itself is the dictionary, so every distance is checked against
// what has been produced so far (or, read as a stream, against the window kept of
// it); lengths are cut at the requested output size.
#include "swf/lzma.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "header/lzma_decoder.h"
#include "swf/error.h"
#include "swf/memory.h"

namespace swf {
namespace detail {
namespace {

using Prob = uint16_t;

constexpr int kNumBitModelBits = 11;
constexpr Prob kProbInit = (1u << kNumBitModelBits) / 2;
constexpr int kNumMoveBits = 5;
constexpr uint32_t kTopValue = 1u << 24;

constexpr unsigned kNumStates = 12;
constexpr unsigned kMaxPosBits = 4;
constexpr unsigned kNumLenToPosStates = 4;
constexpr unsigned kEndPosModelIndex = 14;
constexpr unsigned kNumFullDistances = 1u << (kEndPosModelIndex >> 1);
constexpr unsigned kNumAlignBits = 4;
constexpr unsigned kMatchMinLen = 2;
constexpr uint32_t kEndMarkerDistance = 0xFFFFFFFF;

// lc + lp decides the size of the literal tables (0x300 << (lc + lp) models). Real
// encoders use lc=3, lp=0; this cap keeps the tables under 400 KB.
constexpr unsigned kMaxLcPlusLp = 8;

[[noreturn]] void Damaged(const char* what) { throw Error(std::string("damaged LZMA data: ") + what); }

class RangeDecoder {
 public:
  explicit RangeDecoder(Input& in) : in_(in) {
    if (Next() != 0) Damaged("bad first byte");
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | Next();
    if (code_ == range_) Damaged("bad range coder start");
  }

  unsigned Bit(Prob& prob) {
    uint32_t bound = (range_ >> kNumBitModelBits) * prob;
    unsigned bit;
    if (code_ < bound) {
      range_ = bound;
      prob += ((1u << kNumBitModelBits) - prob) >> kNumMoveBits;
      bit = 0;
    } else {
      range_ -= bound;
      code_ -= bound;
      prob -= prob >> kNumMoveBits;
      bit = 1;
    }
    Normalize();
    return bit;
  }

  uint32_t DirectBits(unsigned count) {
    uint32_t result = 0;
    for (; count > 0; --count) {
      range_ >>= 1;
      unsigned bit = code_ >= range_ ? 1 : 0;
      if (bit) code_ -= range_;
      if (code_ == range_) Damaged("bad direct bits");
      Normalize();
      result = (result << 1) | bit;
    }
    return result;
  }

  bool FinishedCleanly() const { return code_ == 0; }

 private:
  uint8_t Next() {
    uint8_t byte = 0;
    if (!in_.NextByte(byte)) throw Error("LZMA data is truncated");
    return byte;
  }

  void Normalize() {
    if (range_ >= kTopValue) return;
    range_ <<= 8;
    code_ = (code_ << 8) | Next();
  }

  Input& in_;
  uint32_t range_ = 0xFFFFFFFF;
  uint32_t code_ = 0;
};

void InitProbs(Prob* probs, size_t count) { std::fill(probs, probs + count, kProbInit); }

// Bits from the most significant; probs has (1 << bits) models, index 0 unused.
unsigned TreeDecode(Prob* probs, unsigned bits, RangeDecoder& rc) {
  unsigned m = 1;
  for (unsigned i = 0; i < bits; ++i) m = (m << 1) | rc.Bit(probs[m]);
  return m - (1u << bits);
}

// Bits from the least significant.
unsigned ReverseTreeDecode(Prob* probs, unsigned bits, RangeDecoder& rc) {
  unsigned m = 1, symbol = 0;
  for (unsigned i = 0; i < bits; ++i) {
    unsigned bit = rc.Bit(probs[m]);
    m = (m << 1) | bit;
    symbol |= bit << i;
  }
  return symbol;
}

template <unsigned kBits>
struct BitTree {
  Prob probs[1u << kBits];
  BitTree() { InitProbs(probs, 1u << kBits); }
  unsigned Decode(RangeDecoder& rc) { return TreeDecode(probs, kBits, rc); }
  unsigned ReverseDecode(RangeDecoder& rc) { return ReverseTreeDecode(probs, kBits, rc); }
};

// Match lengths 0..271 (plus kMatchMinLen): 3 bits, 3 more bits, or 8 bits.
class LenDecoder {
 public:
  unsigned Decode(RangeDecoder& rc, unsigned pos_state) {
    if (!rc.Bit(choice_)) return low_[pos_state].Decode(rc);
    if (!rc.Bit(choice2_)) return 8 + mid_[pos_state].Decode(rc);
    return 16 + high_.Decode(rc);
  }

 private:
  Prob choice_ = kProbInit;
  Prob choice2_ = kProbInit;
  BitTree<3> low_[1u << kMaxPosBits];
  BitTree<3> mid_[1u << kMaxPosBits];
  BitTree<8> high_;
};

// Literal context bits, literal position bits, position bits, from the first
// property byte. The other four (the dictionary size) need no buffer of their own.
struct Properties {
  unsigned lc = 0, lp = 0, pb = 0;
};

Properties ParseProperties(const uint8_t props[5]) {
  unsigned d = props[0];
  if (d >= 9 * 5 * 5) throw Error("bad LZMA properties (first byte " + std::to_string(d) + ")");
  Properties p;
  p.lc = d % 9;
  d /= 9;
  p.lp = d % 5;
  p.pb = d / 5;
  if (p.lc + p.lp > kMaxLcPlusLp) throw Error("unsupported LZMA properties (lc + lp above 8)");
  return p;
}

class Decoder {
 public:
  Decoder(const uint8_t props[5], Input& in, std::vector<uint8_t>& out)
      : props_(ParseProperties(props)), rc_(in), out_(out), start_(out.size()) {
    literal_probs_.assign(size_t{0x300} << (props_.lc + props_.lp), kProbInit);
    InitProbs(is_match_, std::size(is_match_));
    InitProbs(is_rep_, std::size(is_rep_));
    InitProbs(is_rep_g0_, std::size(is_rep_g0_));
    InitProbs(is_rep_g1_, std::size(is_rep_g1_));
    InitProbs(is_rep_g2_, std::size(is_rep_g2_));
    InitProbs(is_rep0_long_, std::size(is_rep0_long_));
    InitProbs(pos_decoders_, std::size(pos_decoders_));
  }

  // Decodes until `out_size` bytes were produced or the stream's end marker comes.
  void Run(size_t out_size) {
    if (pending_ > 0 && Pos() < out_size) CopyMatch(rep_[0], pending_, out_size);  // a match cut at the last call's end
    while (Pos() < out_size) {
      const unsigned pos_state = Pos() & ((1u << props_.pb) - 1);
      if (!rc_.Bit(is_match_[(state_ << kMaxPosBits) + pos_state])) {
        DecodeLiteral();
      } else if (rc_.Bit(is_rep_[state_])) {
        DecodeRepeatedMatch(pos_state, out_size);
      } else if (!DecodeMatch(pos_state, out_size)) {
        return;
      }
    }
  }

  // Drops all but the last `keep` bytes of the output (a stream's window).
  void Drop(size_t keep) {
    if (out_.size() - start_ <= keep) return;
    const size_t n = out_.size() - start_ - keep;
    out_.erase(out_.begin() + std::ptrdiff_t(start_), out_.begin() + std::ptrdiff_t(start_ + n));
    dropped_ += n;
  }

  size_t Pos() const { return dropped_ + out_.size() - start_; }

 private:
  size_t History() const { return out_.size() - start_; }  // the bytes a match may reach
  [[noreturn]] void Beyond(uint32_t dist) const {
    Damaged(dist < Pos() ? "match distance beyond the dictionary" : "match distance beyond the start of the data");
  }

  void Put(uint8_t byte) { out_.push_back(byte); }

  // The byte `dist + 1` places back.
  uint8_t ByteAt(uint32_t dist) const {
    if (dist >= History()) Beyond(dist);
    return out_[out_.size() - dist - 1];
  }

  // Copies `len` bytes from `dist + 1` places back (the two may overlap), stopping
  // at `out_size`.
  void CopyMatch(uint32_t dist, unsigned len, size_t out_size) {
    if (dist >= History()) Beyond(dist);
    const size_t count = std::min<size_t>(len, out_size - Pos());
    pending_ = unsigned(len - count);
    const size_t to = out_.size(), from = to - dist - 1;
    out_.resize(to + count);
    uint8_t* data = out_.data();
    for (size_t i = 0; i < count; ++i) data[to + i] = data[from + i];
  }

  // A match at a new distance; false for the end marker.
  bool DecodeMatch(unsigned pos_state, size_t out_size) {
    rep_[3] = rep_[2];
    rep_[2] = rep_[1];
    rep_[1] = rep_[0];
    const unsigned len = len_.Decode(rc_, pos_state);
    state_ = state_ < 7 ? 7 : 10;
    rep_[0] = DecodeDistance(len);
    if (rep_[0] == kEndMarkerDistance) {
      if (!rc_.FinishedCleanly()) Damaged("bad end marker");
      return false;
    }
    CopyMatch(rep_[0], len + kMatchMinLen, out_size);
    return true;
  }

  // A match at one of the last four distances, or a single byte at the last one.
  void DecodeRepeatedMatch(unsigned pos_state, size_t out_size) {
    if (Pos() == 0) Damaged("repeated match before any output");
    if (!rc_.Bit(is_rep_g0_[state_])) {
      if (!rc_.Bit(is_rep0_long_[(state_ << kMaxPosBits) + pos_state])) {
        state_ = state_ < 7 ? 9 : 11;
        Put(ByteAt(rep_[0]));
        return;
      }
    } else {
      uint32_t dist;
      if (!rc_.Bit(is_rep_g1_[state_])) {
        dist = rep_[1];
      } else {
        if (!rc_.Bit(is_rep_g2_[state_])) {
          dist = rep_[2];
        } else {
          dist = rep_[3];
          rep_[3] = rep_[2];
        }
        rep_[2] = rep_[1];
      }
      rep_[1] = rep_[0];
      rep_[0] = dist;
    }
    const unsigned len = rep_len_.Decode(rc_, pos_state);
    state_ = state_ < 7 ? 8 : 11;
    CopyMatch(rep_[0], len + kMatchMinLen, out_size);
  }

  void DecodeLiteral() {
    unsigned prev = Pos() > 0 ? out_.back() : 0;
    size_t context = ((Pos() & ((size_t{1} << props_.lp) - 1)) << props_.lc) + (prev >> (8 - props_.lc));
    Prob* probs = &literal_probs_[0x300 * context];
    unsigned symbol = 1;
    if (state_ >= 7) {
      unsigned match_byte = ByteAt(rep_[0]);
      while (symbol < 0x100) {
        unsigned match_bit = (match_byte >> 7) & 1;
        match_byte <<= 1;
        unsigned bit = rc_.Bit(probs[((1 + match_bit) << 8) + symbol]);
        symbol = (symbol << 1) | bit;
        if (bit != match_bit) break;
      }
    }
    while (symbol < 0x100) symbol = (symbol << 1) | rc_.Bit(probs[symbol]);
    Put(static_cast<uint8_t>(symbol));
    state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
  }

  uint32_t DecodeDistance(unsigned len) {
    unsigned len_state = std::min(len, kNumLenToPosStates - 1);
    unsigned slot = pos_slot_[len_state].Decode(rc_);
    if (slot < 4) return slot;
    unsigned direct_bits = (slot >> 1) - 1;
    uint32_t dist = (2u | (slot & 1)) << direct_bits;
    if (slot < kEndPosModelIndex)
      return dist + ReverseTreeDecode(pos_decoders_ + dist - slot, direct_bits, rc_);
    dist += rc_.DirectBits(direct_bits - kNumAlignBits) << kNumAlignBits;
    return dist + align_.ReverseDecode(rc_);
  }

  Properties props_;  // parsed before rc_ reads any data
  RangeDecoder rc_;
  std::vector<uint8_t>& out_;
  size_t start_;
  size_t dropped_ = 0;  // bytes produced and no longer kept
  unsigned pending_ = 0;  // bytes of the last match (at rep_[0]) still to copy
  unsigned state_ = 0;
  uint32_t rep_[4] = {};

  std::vector<Prob> literal_probs_;
  Prob is_match_[kNumStates << kMaxPosBits];
  Prob is_rep_[kNumStates];
  Prob is_rep_g0_[kNumStates];
  Prob is_rep_g1_[kNumStates];
  Prob is_rep_g2_[kNumStates];
  Prob is_rep0_long_[kNumStates << kMaxPosBits];
  BitTree<6> pos_slot_[kNumLenToPosStates];
  Prob pos_decoders_[1 + kNumFullDistances - kEndPosModelIndex];
  BitTree<kNumAlignBits> align_;
  LenDecoder len_;
  LenDecoder rep_len_;
};

}  // namespace

void LzmaDecodeAppend(const uint8_t props[5], Input& in, std::vector<uint8_t>& out, size_t out_size) {
  if (out_size == 0) return;
  Decoder decoder(props, in, out);
  out.reserve(out.size() + std::min<size_t>(out_size, 1u << 20));
  decoder.Run(out_size);
}

// The stream keeps up to twice `window` bytes, plus one piece: as much as it has
// produced until then, never more.
struct LzmaStream::Impl {
  static constexpr size_t kPiece = 64u << 10;
  std::vector<uint8_t> dictionary;  // before the decoder, which refers to it
  Decoder decoder;
  size_t window;
  MemoryHold* hold;  // charged for the dictionary's growth
  size_t given = 0;  // bytes of `dictionary` handed out already
  bool ended = false;
  std::string damage;  // found after bytes that went out, told on the next call
  Impl(const uint8_t props[5], Input& in, size_t w, MemoryHold* h)
      : decoder(props, in, dictionary), window(w), hold(h) {}

  // Room in the dictionary for `more` bytes, taken from the hold before it is allocated.
  void Room(size_t more) {
    const size_t need = dictionary.size() + more;
    if (need <= dictionary.capacity()) return;
    const size_t grown = std::max(need, std::min(2 * dictionary.capacity(), 2 * window + kPiece));
    if (hold)
      hold->Resize(hold->bytes() + (grown - dictionary.capacity()), LimitError::Kind::Data, "unpacking the movie");
    dictionary.reserve(grown);
  }
};

size_t LzmaStream::TableBytes(const uint8_t props[5]) {
  const unsigned d = props[0] % (9 * 5 * 5);
  return (size_t{0x300} << std::min(kMaxLcPlusLp, d % 9 + (d / 9) % 5)) * sizeof(Prob);
}

size_t LzmaStream::Window(const uint8_t props[5], uint64_t length) {
  const uint32_t stated = uint32_t(props[1]) | uint32_t(props[2]) << 8 | uint32_t(props[3]) << 16 |
                          uint32_t(props[4]) << 24;
  return size_t(std::min<uint64_t>(std::max<uint32_t>(stated, 1u << 12), std::max<uint64_t>(length, 1)));
}

LzmaStream::LzmaStream(const uint8_t props[5], Input& in, size_t window, MemoryHold* hold)
    : impl_(std::make_unique<Impl>(props, in, window, hold)) {}

LzmaStream::~LzmaStream() = default;

size_t LzmaStream::Read(uint8_t* out, size_t n) {
  Impl& s = *impl_;
  if (!s.damage.empty()) throw Error(s.damage);
  size_t done = 0;
  try {
    Decode(out, n, done);
  } catch (const Error& e) {
    // Told on the next call when some bytes came out whole before it.
    if (done == 0) throw;
    s.damage = e.what();
  }
  return done;
}

void LzmaStream::Decode(uint8_t* out, size_t n, size_t& done) {
  Impl& s = *impl_;
  while (done < n) {
    if (s.given < s.dictionary.size()) {
      const size_t chunk = std::min(n - done, s.dictionary.size() - s.given);
      std::copy(s.dictionary.begin() + std::ptrdiff_t(s.given), s.dictionary.begin() + std::ptrdiff_t(s.given + chunk),
                out + done);
      s.given += chunk;
      done += chunk;
      continue;
    }
    if (s.ended) break;
    if (s.dictionary.size() >= 2 * s.window) {
      const size_t before = s.dictionary.size();
      s.decoder.Drop(s.window);
      s.given -= before - s.dictionary.size();
    }
    const size_t target = s.decoder.Pos() + std::min(n - done, Impl::kPiece);
    s.Room(target - s.decoder.Pos());
    try {
      s.decoder.Run(target);
    } catch (const Error&) {
      // What was decoded whole before the damage still goes out.
      const size_t chunk = std::min(n - done, s.dictionary.size() - s.given);
      std::copy(s.dictionary.begin() + std::ptrdiff_t(s.given), s.dictionary.begin() + std::ptrdiff_t(s.given + chunk),
                out + done);
      s.given += chunk;
      done += chunk;
      throw;
    }
    if (s.decoder.Pos() < target) s.ended = true;  // the end marker
  }
}

}  // namespace detail

std::vector<uint8_t> LzmaDecode(const uint8_t props[5], const uint8_t* data, size_t size, size_t out_size) {
  detail::Input in(data, size);
  std::vector<uint8_t> out;
  detail::LzmaDecodeAppend(props, in, out, out_size);
  return out;
}

}  // namespace swf
