#include "result_file_fixture.h"

#include <array>
#include <fstream>

#include "file_digest.h"
#include "result_layout.h"
#include "text_io.h"

std::string fortranE93(double value) {
  std::string field;
  appendExponent(field, value, kDoseField.width, kDoseField.decimals);
  return field;
}

namespace {

void appendHeader(std::string& text, const ResultHeader& header) {
  std::array<char, kNameBytes> spectrum;
  spectrum.fill(' ');
  header.spectrumLine.copy(spectrum.data(), spectrum.size());
  auto endLine = [&text] { text += "\r\n"; };
  appendInteger(text, header.phantomCode, kPhantomCodeField.width);
  endLine();
  appendFixed(text, header.lungDensity, kLungDensityField.width, kLungDensityField.decimals);
  endLine();
  appendName(text, spectrum);
  endLine();
  for (double length : {header.focusDistance, header.beamWidthRotation, header.beamWidthAxial}) {
    appendFixed(text, length, kLengthField.width, kLengthField.decimals);
    endLine();
  }
  appendExponent(text, header.historyCount, kHistoryCountField.width, kHistoryCountField.decimals);
  endLine();
}

}  // namespace

std::string resultFileText(const ResultHeader& header, const DoseFunction& dose) {
  std::string text;
  text.reserve(kResultFileBytes);
  appendHeader(text, header);
  for (int kind = 1; kind <= kDoseKinds; ++kind)
    for (int slab = 1; slab <= kDoseAxial; ++slab)
      for (int row = 1; row <= kDoseDepth; ++row) {
        for (int column = 1; column <= kDoseLateral; ++column)
          appendExponent(text, dose(kind, column, slab, row), kDoseField.width, kDoseField.decimals);
        text += "\r\n";
      }
  return text;
}

std::string totalUncertaintyText(const ResultHeader& header, const CellFunction& sd) {
  std::string text;
  text.reserve(kTotalUncertaintyFileBytes);
  appendHeader(text, header);
  for (int slab = 1; slab <= kDoseAxial; ++slab)
    for (int row = 1; row <= kDoseDepth; ++row) {
      for (int column = 1; column <= kDoseLateral; ++column)
        appendExponent(text, sd(column, slab, row), kDoseField.width, kDoseField.decimals);
      text += "\r\n";
    }
  return text;
}

std::string setRecordText(const std::vector<RecordFile>& files, const std::string& members) {
  std::string list;
  for (const RecordFile& f : files)
    list += std::string(list.empty() ? "" : ",") + R"({"role":")" + f.role + R"(","file":")" + f.name +
            R"(","sha256":")" + sha256OfBytes(f.bytes) + "\"}";
  return "{" + members + R"("record_version":2,"files":[)" + list + "]}";
}

ResultHeader adultHeader() {
  ResultHeader header;
  header.phantomCode = 1;
  header.lungDensity = 0.25;
  header.spectrumLine = "120kV.csv";
  header.spectrumLine.resize(30, ' ');
  header.focusDistance = 60.0;
  header.beamWidthRotation = 40.0;
  header.beamWidthAxial = 5.0;
  header.historyCount = 1e8;
  return header;
}

void writeTextFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), std::streamsize(text.size()));
}
