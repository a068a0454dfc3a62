// Sorting a pixel row's few crossings (32-bit keys) fast: most rows hold eight (two
// edges, four sample lines each), few more than 64. Small sorts that take no branch
// on the values, where a general sort's would go either way at random.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace swf {

// Sorts v[0..8) with a sorting network: the same comparisons whatever the order,
// taken without branches, where an insertion sort's would go either way at random.
inline void SortEight(uint32_t* v) {
  auto order = [v](int i, int j) {
    const uint32_t a = v[i], b = v[j];
    v[i] = a < b ? a : b;
    v[j] = a < b ? b : a;
  };
  order(0, 2), order(1, 3), order(4, 6), order(5, 7);
  order(0, 4), order(1, 5), order(2, 6), order(3, 7);
  order(0, 1), order(2, 3), order(4, 5), order(6, 7);
  order(2, 4), order(3, 5);
  order(1, 4), order(3, 6);
  order(1, 2), order(3, 4), order(5, 6);
}

// Merges the sorted a[0..la) and b[0..lb) into out, without branches on the values.
inline void MergeRuns(const uint32_t* a, int la, const uint32_t* b, int lb, uint32_t* out) {
  int ia = 0, ib = 0;
  for (int i = 0; i < la + lb; ++i) {
    const uint32_t va = ia < la ? a[ia] : UINT32_MAX, vb = ib < lb ? b[ib] : UINT32_MAX;
    const bool take_b = vb < va;
    out[i] = take_b ? vb : va;
    ia += !take_b;
    ib += take_b;
  }
}

// Merges the sorted a[0..n) and b[0..n) into out[0..2n): n steps from the front and n
// from the back, each taking the smaller head or the larger tail. With the two runs
// as long, neither end can run past its run, so there are no bounds to test.
inline void MergeEven(const uint32_t* a, const uint32_t* b, int n, uint32_t* out) {
  const uint32_t *head_a = a, *head_b = b, *tail_a = a + n - 1, *tail_b = b + n - 1;
  uint32_t *front = out, *back = out + 2 * n - 1;
  for (int i = 0; i < n; ++i) {
    const bool from_a = *head_a <= *head_b;
    *front++ = from_a ? *head_a : *head_b;
    head_a += from_a;
    head_b += !from_a;
    const bool to_a = *tail_a > *tail_b;
    *back-- = to_a ? *tail_a : *tail_b;
    tail_a -= to_a;
    tail_b -= !to_a;
  }
}

// Sorts v[0..n), n up to 64: blocks of eight by the network (the last one filled up
// with UINT32_MAX, which sorts last and no crossing equals: a cell is at most the
// width), then merged in pairs.
inline void SortFew(uint32_t* v, int n) {
  uint32_t one[64], other[64];
  const int padded = (n + 7) & ~7;
  std::memcpy(one, v, size_t(n) * sizeof *v);
  for (int i = n; i < padded; ++i) one[i] = UINT32_MAX;
  for (int i = 0; i < padded; i += 8) SortEight(one + i);
  uint32_t *from = one, *to = other;
  for (int run = 8; run < padded; run *= 2) {
    for (int i = 0; i < padded; i += 2 * run) {
      const int la = std::min(run, padded - i), lb = std::min(run, padded - i - la);
      if (la == lb)
        MergeEven(from + i, from + i + la, la, to + i);
      else
        MergeRuns(from + i, la, from + i + la, lb, to + i);
    }
    std::swap(from, to);
  }
  std::memcpy(v, from, size_t(n) * sizeof *v);
}

// Sorts [begin, end): eight by the network, nine to 64 by SortFew, fewer than eight
// by insertion (which beats the general sort there), more by std::sort.
inline void SortCrossings(uint32_t* begin, uint32_t* end) {
  const ptrdiff_t n = end - begin;
  if (n == 8) {
    SortEight(begin);
  } else if (n > 8 && n <= 64) {
    SortFew(begin, int(n));
  } else if (n < 8) {
    // Each crossing is held while the larger ones before it move up: no element is
    // read back right after a store to the one beside it.
    for (uint32_t* i = begin + 1; i < end; ++i) {
      const uint32_t v = *i;
      uint32_t* j = i;
      for (; j > begin && j[-1] > v; --j) *j = j[-1];
      *j = v;
    }
  } else {
    std::sort(begin, end);
  }
}

}  // namespace swf
