#include "gzip_bytes.h"

#include <zlib.h>

#include <algorithm>

namespace {

// zlib counts in 32-bit words: feed and drain at most this much per call.
constexpr size_t kStep = size_t{1} << 30;

}  // namespace

GunzipResult gunzipBytes(std::string_view packed, size_t limit) {
  GunzipResult out;
  z_stream z{};
  // 16 + MAX_WBITS: a gzip wrapper, nothing else.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    out.problem = "zlib could not start";
    return out;
  }
  // Deflate packs at most about 1032 to 1, so that room for more is never
  // needed; one byte beyond `limit` tells an overflow.
  out.bytes.resize(std::min(limit, packed.size() * 1032 + 64) + 1);
  size_t in = 0, produced = 0;
  bool ended = false;  // the last member read has ended
  while (true) {
    if (z.avail_in == 0 && in < packed.size()) {
      const size_t step = std::min(kStep, packed.size() - in);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + in));
      z.avail_in = static_cast<uInt>(step);
      in += step;
    }
    if (produced == out.bytes.size()) {
      if (produced > limit) break;
      out.bytes.resize(std::min(limit + 1, std::max(produced * 2, produced + 1)));
    }
    const size_t room = std::min(kStep, out.bytes.size() - produced);
    z.next_out = reinterpret_cast<Bytef*>(out.bytes.data() + produced);
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (status == Z_STREAM_END) {
      ended = true;
      if (z.avail_in == 0 && in == packed.size()) break;
      // Another member follows.
      if (inflateReset(&z) != Z_OK) {
        out.problem = "zlib could not go on to the next member";
        break;
      }
      ended = false;
      continue;
    }
    if (status == Z_BUF_ERROR && z.avail_in == 0 && in == packed.size()) break;  // ends inside a member
    if (status != Z_OK && status != Z_BUF_ERROR) {
      out.problem = z.msg ? z.msg : "damaged data";
      break;
    }
  }
  inflateEnd(&z);
  if (out.problem.empty() && produced > limit) {
    out.overflow = true;
    produced = limit;
  } else if (out.problem.empty() && !ended) {
    out.problem = packed.empty() ? "the file is empty" : "the stream ends before its end mark (a truncated file)";
  }
  out.bytes.resize(produced);
  out.bytes.shrink_to_fit();
  return out;
}

std::string gzipBytes(std::string_view bytes, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  size_t in = 0;
  int flush = Z_NO_FLUSH;
  do {
    if (z.avail_in == 0 && in < bytes.size()) {
      const size_t step = std::min(kStep, bytes.size() - in);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + in));
      z.avail_in = static_cast<uInt>(step);
      in += step;
    }
    flush = in == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
    const size_t before = out.size();
    out.resize(before + (size_t{1} << 16));
    z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    z.avail_out = 1u << 16;
    const int status = deflate(&z, flush);
    out.resize(before + (size_t{1} << 16) - z.avail_out);
    if (status == Z_STREAM_END) break;
  } while (true);
  deflateEnd(&z);
  return out;
}
