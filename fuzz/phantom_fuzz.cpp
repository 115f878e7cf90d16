// The engine's phantom map reader (the 1-year-old's map, 55 columns by 56
// rows): a map it accepts holds, cell by cell, the digits of the file.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "expect.h"
#include "input_error.h"
#include "phantom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path directory = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltaro-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) expect::fail("no temporary directory");
    return std::filesystem::path(pattern);
  }();
  {
    std::ofstream out(directory / "Chest-1.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  auto phantom = std::make_unique<PhantomMap>();
  try {
    loadPhantom(*phantom, 4, 0.25f, directory.string());
  } catch (const InputError& error) {
    expect::check(std::string(error.what()).find("Chest-1.dat") != std::string::npos, "a refusal that names no file");
    return 0;
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int row = 1; row <= 56; ++row) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    expect::check(line.size() >= 55, "a short row accepted");
    for (int column = 1; column <= 55; ++column) {
      const char c = line[column - 1];
      expect::check(c >= '1' && c <= '3', "a cell that is no tissue code accepted");
      expect::check(phantom->code[row][2][column] == c - '0', "a cell differs from the file");
      const int end = phantom->code[row][1][column];
      expect::check(end == (c == '2' ? 1 : c - '0') && phantom->code[row][3][column] == end, "end slabs");
    }
  }
  return 0;
}
