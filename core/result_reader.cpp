#include "result_reader.h"

#include <algorithm>
#include <fstream>

#include "number_scan.h"

namespace {

// Splits off the next line (without its CR LF or LF); false at the end of the text.
bool nextLine(std::string_view& text, std::string_view& line) {
    if (text.empty()) return false;
    const std::size_t end = text.find('\n');
    line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

// Free format: the first number of the line after any blanks; the rest of
// the line is ignored.
bool leadingNumber(std::string_view line, double& value) {
    const char* p = line.data();
    const char* end = p + line.size();
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    return scanNumber(p, end, value);
}

bool nextNumberLine(std::string_view& text, double& value) {
    std::string_view line;
    return nextLine(text, line) && leadingNumber(line, value);
}

}  // namespace

std::optional<ResultHeader> parseResultHeader(std::string_view text) {
    ResultHeader header;
    double code = 0.0;
    std::string_view spectrum;
    if (!nextNumberLine(text, code) || !nextNumberLine(text, header.lungDensity) || !nextLine(text, spectrum) ||
        !nextNumberLine(text, header.focusDistance) || !nextNumberLine(text, header.beamWidthRotation) ||
        !nextNumberLine(text, header.beamWidthAxial) || !nextNumberLine(text, header.historyCount))
        return std::nullopt;
    // The code is stored as a whole number; anything out of the int range
    // simply names no known phantom.
    header.phantomCode = (code >= -1e9 && code <= 1e9) ? int(code < 0 ? code - 0.5 : code + 0.5) : 0;
    header.spectrumLine = std::string(spectrum);
    return header;
}

std::optional<ResultHeader> readResultHeader(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // Seven short lines: a few hundred bytes are plenty, even with long lines.
    std::string text(4096, '\0');
    file.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(file.gcount()));
    return parseResultHeader(text);
}

std::size_t parseDoseValues(std::string_view text, double* out, std::size_t count) {
    const char* p = text.data();
    const char* end = p + text.size();
    std::size_t stored = 0;
    while (stored < count) {
        while (p != end && isValueSeparator(*p)) ++p;
        if (p == end) break;
        double value;
        if (!scanNumber(p, end, value) || (p != end && !isValueSeparator(*p))) break;
        out[stored++] = value;
    }
    return stored;
}

std::size_t skipLines(std::string_view text, int lines) {
    std::size_t position = 0;
    for (int n = 0; n < lines && position < text.size(); ++n) {
        const std::size_t end = text.find('\n', position);
        position = end == std::string_view::npos ? text.size() : end + 1;
    }
    return position;
}

std::size_t loadDoseCube(std::string_view fileText, DoseCube& cube) {
    double* values = cube.fileOrderBegin();
    const std::size_t read =
        parseDoseValues(fileText.substr(skipLines(fileText, resultHeaderLines)), values, DoseCube::valuesInFile);
    std::fill(values + read, values + DoseCube::valuesInFile, 0.0);
    cube.computeTotal();
    return read;
}

std::size_t loadResultFile(const std::filesystem::path& path, DoseCube& cube) {
    std::string text;
    std::ifstream file(path, std::ios::binary);
    if (file) {
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        file.seekg(0, std::ios::beg);
        if (size > 0) {
            text.resize(std::size_t(size));
            file.read(text.data(), size);
            text.resize(std::size_t(file.gcount()));
        }
    }
    return loadDoseCube(text, cube);
}
