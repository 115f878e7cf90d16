#pragma once
// The layout of the engine's files as fixed-width text: the grid of the result
// file, its header fields and the name fields shared with joken.dat. Every
// reader and writer of these files, on either side, takes the sizes from here.
#include <cstddef>

// The folded dose grid: one lateral, one front-to-back and one body-axis half
// of the phantom, primary and scattered dose.
inline constexpr int kDoseKinds = 2;      // m: 1 primary, 2 scattered
inline constexpr int kDoseLateral = 160;  // ia, |x| in 0.1 cm steps
inline constexpr int kDoseAxial = 20;     // iz, |z| in 0.5 cm steps
inline constexpr int kDoseDepth = 110;    // iy, |y| in 0.1 cm steps
inline constexpr size_t kDoseValues = size_t{kDoseKinds} * kDoseAxial * kDoseDepth * kDoseLateral;  // 704,000

// A name (spectrum file, result file) in joken.dat and the result header:
// the first 30 bytes of its line, blank-padded.
inline constexpr int kNameBytes = 30;

// A fixed output field: `width` characters, `decimals` digits after the point.
struct FieldWidth {
  int width;
  int decimals;
};

// The result header: seven lines, each one field, in this order.
inline constexpr int kResultHeaderLines = 7;
inline constexpr FieldWidth kPhantomCodeField{2, 0};            // I2
inline constexpr FieldWidth kLungDensityField{5, 3};            // F5.3, g/cm^3
inline constexpr FieldWidth kSpectrumNameField{kNameBytes, 0};  // A30
inline constexpr FieldWidth kLengthField{5, 1};                 // F5.1, cm: focus distance, two beam widths
inline constexpr FieldWidth kHistoryCountField{8, 2};           // E8.2
// The body: one line per (m, iz, iy), ia fastest, each value an E9.3 field.
inline constexpr FieldWidth kDoseField{9, 3};
inline constexpr int kResultLines = kDoseKinds * kDoseAxial * kDoseDepth;  // 4400

inline constexpr size_t kLineEndBytes = 2;  // CR LF
inline constexpr size_t kResultHeaderBytes = kPhantomCodeField.width + kLungDensityField.width +
                                             kSpectrumNameField.width + 3 * kLengthField.width +
                                             kHistoryCountField.width + kResultHeaderLines * kLineEndBytes;  // 74
inline constexpr size_t kResultLineBytes = size_t{kDoseLateral} * kDoseField.width + kLineEndBytes;
inline constexpr size_t kResultFileBytes = kResultHeaderBytes + kResultLines * kResultLineBytes;  // 6,344,874
static_assert(kResultHeaderBytes == 74 && kResultFileBytes == 6'344'874);

// A result is a set of files named after its result file NAME.dos3: the
// standard uncertainty of its primary and scattered dose (NAME.sd3, the
// result's layout), the standard uncertainty of its total dose (NAME.sdt3:
// the result's header, then one block of kTotalUncertaintyLines lines in the
// order of the result's first block), and the run record (NAME.run.json),
// which names the SHA-256 of every file of the set. A name without the
// ".dos3" ending keeps its whole name and gets the endings appended.
inline constexpr const char* kResultEnding = ".dos3";
inline constexpr const char* kUncertaintyEnding = ".sd3";
inline constexpr const char* kTotalUncertaintyEnding = ".sdt3";
inline constexpr const char* kRunRecordEnding = ".run.json";
inline constexpr int kTotalUncertaintyLines = kDoseAxial * kDoseDepth;  // 2200
inline constexpr size_t kTotalUncertaintyValues = size_t{kDoseAxial} * kDoseDepth * kDoseLateral;  // 352,000
inline constexpr size_t kTotalUncertaintyFileBytes = kResultHeaderBytes + kTotalUncertaintyLines * kResultLineBytes;
