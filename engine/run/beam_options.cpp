#include "beam_options.h"

#include <filesystem>

#include "file_digest.h"
#include "fluence_table.h"
#include "input_file.h"
#include "run_state.h"
#include "weight_range.h"

void applyBeamOptions(RunState& run, const std::string& directory, const std::string& spectrumFile,
                      const std::optional<double>& kev) {
  std::string source = "--energy";
  if (!spectrumFile.empty()) {
    // Named as on the command line, from the run's directory like a phantom description.
    source =
        std::filesystem::path(spectrumFile).is_absolute() ? spectrumFile : pathInDirectory(directory, spectrumFile);
    const std::string bytes = readInputBytes(source);
    applyBinWeights(run.conditions, binWeightsOfTable(source, bytes));
    run.inputs.push_back({source, sha256OfBytes(bytes)});
  } else if (kev) {
    applyBinWeights(run.conditions, binWeightsOfEnergy(*kev));
  } else {
    return;
  }
  const std::string range = weightRangeProblem(run.conditions, run.tables);
  if (!range.empty()) throw InputError(source, 0, range);
}
