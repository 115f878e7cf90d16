#include "result_file_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "dose_cube.h"

namespace {

std::string exponentField(double value, int digits, int width) {
    char mantissa[64];
    int exponent = 0;
    std::string body;
    if (value == 0) {
        body.assign(".");
        body.append(std::size_t(digits), '0');
        body.append("E+00");
    } else {
        // d.dd…e±x from printf gives the same digits as .ddd…E±(x+1).
        std::snprintf(mantissa, sizeof mantissa, "%.*e", digits - 1, std::fabs(value));
        std::string text = mantissa;
        const std::size_t e = text.find('e');
        exponent = std::atoi(text.c_str() + e + 1) + 1;
        std::string figures = text.substr(0, 1) + text.substr(2, e - 2);
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        body = std::string(value < 0 ? "-" : "") + "." + figures + exp;
    }
    return std::string(std::size_t(width) - body.size(), ' ') + body;
}

std::string fixedField(double value, int decimals, int width) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string body = text;
    if (body.rfind("0.", 0) == 0) body.erase(0, 1);
    return std::string(std::size_t(width) - body.size(), ' ') + body;
}

}  // namespace

std::string fortranE93(double value) { return exponentField(value, 3, 9); }

std::string resultFileText(const ResultHeader& header, const DoseFunction& dose) {
    std::string text;
    text.reserve(6'400'000);
    char code[8];
    std::snprintf(code, sizeof code, "%2d", header.phantomCode);
    std::string spectrum = header.spectrumLine;
    spectrum.resize(30, ' ');
    for (const std::string& line :
         {std::string(code), fixedField(header.lungDensity, 3, 5), spectrum, fixedField(header.focusDistance, 1, 5),
          fixedField(header.beamWidthRotation, 1, 5), fixedField(header.beamWidthAxial, 1, 5),
          exponentField(header.historyCount, 2, 8)}) {
        text += line;
        text += "\r\n";
    }
    for (int kind = 1; kind <= 2; ++kind)
        for (int slab = 1; slab <= DoseCube::slabs; ++slab)
            for (int row = 1; row <= DoseCube::rows; ++row) {
                for (int column = 1; column <= DoseCube::columns; ++column)
                    text += fortranE93(dose(kind, column, slab, row));
                text += "\r\n";
            }
    return text;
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
