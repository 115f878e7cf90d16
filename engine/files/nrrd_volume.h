#pragma once
// A voxel world's dose volume as a NRRD file (version 4, header attached):
// a text header of "field: value" and "key:=value" lines ended by "\n", a
// blank line, then the values as raw little-endian 32-bit floats. Volume
// readers open it as a three-dimensional image, with one value or a vector of
// components (total, primary, scattered) per voxel.
//
// The header nrrdBytes writes, for a volume of 3 components on 4 x 5 x 6
// voxels (the README's "Dose volume and organ table files" tells what each
// line means):
//
//   NRRD0004
//   type: float
//   dimension: 4
//   space: left-posterior-superior
//   sizes: 3 4 5 6
//   space directions: none (2.5,0,0) (0,2.5,0) (0,0,5)
//   kinds: list domain domain domain
//   labels: "total primary scattered" "x" "y" "z"
//   endian: little
//   encoding: raw
//   space units: "mm" "mm" "mm"
//   space origin: (-3.75,-5,-12.5)
//   unit:=percent of in-air kerma
//   <each keyValues entry as key:=value>
//   <blank line, then the data>
//
// The component axis is of kind "list": its values are separate quantities
// (the total is the sum of the other two), not the coordinates of a vector in
// the space. A volume of one component has 3 axes, no component axis, and
// its one component label as the "content" field. Numbers are written in
// their shortest form that reads back to the same double.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct NrrdVolume {
  int nx = 0, ny = 0, nz = 0;  // voxels along the index axes i, j, k
  int components = 1;          // values per voxel
  // One name per component ("total", "primary", "scattered"), or none. A
  // name holds no blank, control character, quote or backslash.
  std::vector<std::string> componentLabels;
  double spacingMm[3] = {1, 1, 1};  // distance between voxel centres along i, j, k
  double originMm[3] = {0, 0, 0};   // patient coordinates of the centre of voxel (0,0,0)
  // The patient coordinate system: "left-posterior-superior",
  // "right-anterior-superior", "left-anterior-superior", "scanner-xyz",
  // "3D-right-handed" or "3D-left-handed"; "" for plain 3-D coordinates.
  std::string space = "left-posterior-superior";
  // Unit directions of the index axes i, j, k in the space (rows).
  std::array<std::array<double, 3>, 3> directions{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::string unit;  // of the values, e.g. "percent of in-air kerma"; "" for none
  // Further key:=value lines, in order. A key is not empty, holds no ':' and
  // no control character, does not begin with '#' and is not "unit"; a value
  // holds no control character but line breaks.
  std::vector<std::pair<std::string, std::string>> keyValues;
  // Components fastest, then i, then j, then k: values[valueIndex(c, i, j, k)].
  std::vector<float> values;

  size_t valueIndex(int c, int i, int j, int k) const {
    return size_t(c) + size_t(components) * (size_t(i) + size_t(nx) * (size_t(j) + size_t(ny) * size_t(k)));
  }
  size_t valueCount() const { return size_t(components) * size_t(nx) * size_t(ny) * size_t(nz); }
  bool operator==(const NrrdVolume&) const = default;
};

// The whole file as bytes. Throws std::invalid_argument, naming what is
// wrong, for a volume it cannot write faithfully: a size or component count
// below 1, values not of valueCount(), component labels of another count or
// with forbidden characters, a spacing that is not a positive finite number,
// an origin that is not finite, a direction that is not of unit length, an
// unknown space, or a key or value as the comments above forbid.
std::string nrrdBytes(const NrrdVolume& volume);

// Reads a volume from the bytes of a NRRD file with its header attached:
// what nrrdBytes writes, and the same with its fields in any order, comments
// ("#" lines), CR LF line ends, big-endian data, the space given by its
// abbreviation (LPS, RAS, LAS) or as "space dimension: 3", without kinds,
// labels or space units, and with the fields that do not change the values'
// reading (spacings, centers, thicknesses, axis mins and maxs, units, min,
// max, old min, old max, sample units, measurement frame, number, block
// size) ignored. A spacing is the length of its axis's space direction
// (from 1e-150 to 1e150 mm), the direction that vector divided by it; a component axis comes first, with no
// space direction ("none"). The labels of a component axis are taken as
// component labels only when they name every component.
// Throws InputError naming `name`, the line and the field for anything else:
// no NRRD magic, a header without its blank line, a field unknown, given
// twice or missing, an encoding other than raw, a type other than float, a
// dimension other than 3 or 4, sizes not matching the data's length, a
// number that does not read, a detached or skipped data part.
NrrdVolume parseNrrd(const std::string& name, std::string_view bytes);
