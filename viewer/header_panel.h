#pragma once

#include <QString>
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
