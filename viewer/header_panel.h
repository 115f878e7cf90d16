#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>

#include "phantom_outline.h"
#include "result_reader.h"
#include "result_set_check.h"

// The nine lines the viewer prints about a run: phantom, lung density,
// spectrum, distance, field size and history count.
std::array<QString, 9> headerPanelLines(const ResultHeader& header);
// The same, naming `phantom` (a described run's own) in place of the chest
// phantom of the header's code.
std::array<QString, 9> headerPanelLines(const ResultHeader& header, const PhantomOutline& phantom);

// The spectrum line of a result file as text: UTF-8 when it is valid UTF-8
// (a character cut off at the line's end left out), otherwise byte for byte
// (Latin-1), so that any name still shows.
QString spectrumText(const std::string& line);

// The lines the panel adds from the run record that belongs to the loaded
// result: mode and estimator, seed, histories run and run time.
std::array<QString, 4> headerPanelRecordLines(const RecordContent& record);

// How the record says the in-air reference and the primary dose were found,
// one line for the panel: computed (quadrature), tallied or sampled from the
// histories. A parallel record names only a computed part (the tallied and
// sampled ones are what every run without the options had); the exact mode
// tallies and samples both.
QString headerPanelProvenanceLine(const RecordContent& record);

// The smallest face the panel uses, in pixels.
inline constexpr int kHeaderPanelSmallestPixels = 11;

// The panel's text as drawn: the designed face at its designed size, or
// smaller down to kHeaderPanelSmallestPixels, at which the lines, each
// wrapped to the panel's width (continued under its own indentation), fit
// the panel's height, the rows `rowStep` pixels apart (enough that no two
// rows' ink meets), the first baseline at `firstBaseline`. When even the
// smallest face does not hold them all, the lines wrapped most are cut short
// with "…" until they do (`shortened`: the whole text must then be shown
// elsewhere). Every row drawn is as wide as the panel at most.
struct HeaderPanelText {
  QFont font;
  QStringList lines;
  int rowStep = 0, firstBaseline = 0;
  bool shortened = false;
};
HeaderPanelText fitHeaderPanel(const QStringList& lines, const QFont& designed, const QSize& client);
