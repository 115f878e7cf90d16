#include <fstream>
#include <sstream>

#include "file_digest.h"
#include "input_error.h"
#include "run_state.h"
#include "fluence_table.h"
#include "weight_range.h"

void applyBeamOptions(RunState& run, const std::string& spectrumFile, const std::optional<double>& kev) {
  if (!spectrumFile.empty()) {
    std::ifstream in(spectrumFile, std::ios::binary);
    if (!in) throw InputError(spectrumFile, 0, "cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    applyBinWeights(run.conditions, binWeightsOfTable(spectrumFile, bytes));
    run.inputs.push_back({spectrumFile, sha256OfBytes(bytes)});
  } else if (kev) {
    applyBinWeights(run.conditions, binWeightsOfEnergy(*kev));
  } else {
    return;
  }
  const std::string range = weightRangeProblem(run.conditions, run.tables);
  if (!range.empty()) throw InputError(spectrumFile.empty() ? "--energy" : spectrumFile, 0, range);
}
