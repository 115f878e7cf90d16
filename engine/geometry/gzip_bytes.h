#pragma once
// gzip streams in memory (zlib): unpacking the volumes of voxel worlds with a
// bound on their size, and packing the worlds the tools write.
#include <cstddef>
#include <string>
#include <string_view>

struct GunzipResult {
  std::string bytes;      // the unpacked bytes, at most `limit` of them
  std::string problem;    // empty, or why `packed` is no whole gzip stream
  bool overflow = false;  // the stream holds more than `limit` bytes (`bytes` holds the first `limit`)
};

// Unpacks one gzip stream, or several written one after the other (as
// `cat a.gz b.gz` makes). Stops once more than `limit` bytes have come out, so
// that a small file that unpacks to a huge one costs no more than `limit`;
// memory grows with what is unpacked, never ahead of it.
GunzipResult gunzipBytes(std::string_view packed, size_t limit);

// One gzip stream holding `bytes` (no file name, time 0: the same bytes give
// the same stream).
std::string gzipBytes(std::string_view bytes, int level = 9);
