#include "npy_file.h"

#include <bit>
#include <cstring>
#include <stdexcept>

std::string npyFloat32(std::span<const float> values, const std::vector<std::size_t>& shape) {
  static_assert(std::endian::native == std::endian::little, "the array is written as '<f4'");
  std::size_t count = 1;
  std::string dims;
  for (const std::size_t n : shape) {
    count *= n;
    dims += (dims.empty() ? "" : ", ") + std::to_string(n);
  }
  if (count != values.size()) throw std::invalid_argument("npy: the values do not fill the shape");
  if (shape.size() == 1) dims += ",";  // a one-element tuple: "(5,)"
  std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + dims + "), }";
  // Magic (6) + version (2) + length (2) + header + "\n" fills whole 64-byte blocks.
  const std::size_t unpadded = 10 + header.size() + 1;
  header.append((64 - unpadded % 64) % 64, ' ');
  header += '\n';

  std::string out("\x93NUMPY\x01\x00", 8);
  out += char(header.size() & 0xff);
  out += char(header.size() >> 8);
  out += header;
  const std::size_t start = out.size();
  out.resize(start + values.size() * sizeof(float));
  std::memcpy(out.data() + start, values.data(), values.size() * sizeof(float));
  return out;
}
