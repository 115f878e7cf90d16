#pragma once
// NumPy's .npy format (version 1.0) for one little-endian float32 array in C
// order: magic, header length, a Python dict literal padded with blanks to a
// multiple of 64 bytes and ended by a line feed, then the raw values.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

// The whole file as bytes. The values must number the product of `shape`.
std::string npyFloat32(std::span<const float> values, const std::vector<std::size_t>& shape);
