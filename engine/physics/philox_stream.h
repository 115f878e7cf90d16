#pragma once
// A counter-based random stream for the parallel mode: Philox-4x32-10, keyed by
// the run's seed, with the counter naming the unit of work (focus position,
// energy bin, batch) and the position within the unit. A unit therefore draws
// the same numbers whichever thread or process runs it, and units never share
// numbers.
#include <Random123/philox.h>

#include <cstdint>

struct PhiloxStream {
  r123::Philox4x32::key_type key;
  r123::Philox4x32::ctr_type counter;  // [0] part and bin, [1] batch, [2..3] block index
  r123::Philox4x32::ctr_type block;    // the four words of the current block
  int used;                            // words of `block` already drawn
};

// The stream of one unit: focus position `part`, energy bin `bin`, batch `batch`.
inline PhiloxStream philoxStream(uint64_t seed, int part, int bin, uint32_t batch) {
  PhiloxStream s{};
  s.key = {{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)}};
  s.counter = {{(static_cast<uint32_t>(part) << 16) | static_cast<uint32_t>(bin), batch, 0u, 0u}};
  s.used = 4;
  return s;
}

// One uniform number 0 <= r < 1 from the top 24 bits of a 32-bit word: every
// multiple of 2^-24 below 1 is equally likely, and every such value is exact in
// a float.
inline float drawUniform(PhiloxStream& s) {
  if (s.used == 4) {
    s.block = r123::Philox4x32{}(s.counter, s.key);
    if (++s.counter.v[2] == 0) ++s.counter.v[3];
    s.used = 0;
  }
  return static_cast<float>(s.block.v[s.used++] >> 8) * 0x1p-24f;
}
