#pragma once
// The text a filed report carries about its run: the conditions from the
// result's header, in English (the phantom's Japanese name with its English
// gloss), and the provenance from the run record: mode, estimator, seed,
// histories requested and run, engine and version, start and finish, wall
// and CPU time, threads and processes, the inputs' digests. Pure.
#include <string>
#include <vector>

#include "result_reader.h"
#include "run_data.h"

// "adult (成 人)", "10-year-old (10歳児)", "5-year-old (5歳児)", "1-year-old (1歳児)".
std::string phantomGloss(int phantomCode);

// The phantom that ran, as the page names it: the gloss of the header's
// chest phantom; for a described run "NAME (described in FILE)", or
// "described in FILE (not read)" when its description could not be used.
std::string phantomGloss(const RunData& run);

// Phantom (`phantom`, as phantomGloss gives it), lung density, spectrum,
// focus distance (SAD), field (rotation x body axis) and history count, one
// short line each, with their units.
std::vector<std::string> conditionLines(const ResultHeader& header, const std::string& phantom);

// The provenance block: a few lines holding every field the record gives,
// each as "name value" (digests in full). Without a usable record one line
// says so and why.
std::vector<std::string> provenanceLines(const RunData& run);

// The input digests alone, "FILE SHA-256" each; empty without a record.
std::vector<std::string> inputDigestTexts(const RunData& run);

// How the region table's regions are defined, two lines for the page: the
// chest phantoms' boxes, or the discs a described phantom gives (in the
// report's axes: X lateral, Z front to back, Y the body axis).
std::vector<std::string> regionDefinitionLines(const RunData& run);

// The caption of the primary's uncertainty map when it shows a computed
// primary's stated bound (a fraction): "Primary: bound 2.13 %" (as short as
// the other captions, clear of the map's axis label).
std::string primaryBoundCaption(double bound);

// The page's sentence on that bound.
std::string primaryBoundLine(double bound);
