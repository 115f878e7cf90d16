#include "described_phantom.h"

#include <vector>

#include "dose_file_check.h"
#include "file_digest.h"
#include "input_error.h"
#include "result_layout.h"
#include "result_set.h"

namespace fs = std::filesystem;

namespace {

// Where the description may be: as the engine's working directory named it,
// then in the data directory by its file name.
std::vector<fs::path> candidates(const fs::path& result, const std::string& recorded, const fs::path& dataDirectory) {
  const fs::path named(recorded);
  fs::path directory = result.parent_path();
  if (directory.empty()) directory = ".";
  std::vector<fs::path> paths = {named.is_absolute() ? named : directory / named};
  if (!dataDirectory.empty() && !named.filename().empty()) paths.push_back(dataDirectory / named.filename());
  return paths;
}

// Far beyond any description (a few kB); a larger file is not one.
constexpr std::uintmax_t kLargestDescription = 16u << 20;

}  // namespace

std::optional<DescribedPhantom> describedPhantomOf(const fs::path& result, const RecordContent& record,
                                                   const fs::path& dataDirectory, float lungDensity) {
  if (record.phantom.empty()) return std::nullopt;
  DescribedPhantom described;
  described.recorded = record.phantom;
  const std::string resultName = result.filename().string();
  const std::string recordName = besideResult(resultName, kRunRecordEnding);
  const std::string& name = record.phantom;

  const std::string digest = record.inputDigestOf(name);
  if (digest.empty()) {
    described.problem = recordName + " names no digest of its phantom description " + name;
    return described;
  }
  // The bytes that match the record's digest are the ones parsed.
  bool found = false;
  std::string text;
  for (const fs::path& candidate : candidates(result, name, dataDirectory)) {
    std::string bytes;
    if (!readWholeFile(candidate, kLargestDescription, "a phantom description", bytes).empty()) continue;
    found = true;
    if (sha256OfBytes(bytes) == digest) {
      described.path = candidate;
      text = std::move(bytes);
      break;
    }
  }
  if (described.path.empty()) {
    const std::string where = dataDirectory.empty() ? std::string() : " nor in " + dataDirectory.string();
    described.problem = found ? "the phantom description " + name +
                                    " is not the one the run read (its SHA-256 is not the one in " + recordName + ")"
                              : "the phantom description " + name + ", named in " + recordName +
                                    ", is neither beside " + resultName + where;
    return described;
  }

  try {
    PhantomDescription description = parsePhantomDescription(described.path.string(), text);
    if (!description.cylinder) {
      // The map was recorded under the name the engine gave it.
      const std::string map = describedPath(described.path.string(), description.mapFile);
      const std::string recordedMap = record.inputDigestOf(describedPath(name, description.mapFile));
      if (!recordedMap.empty() && sha256OfFile(map) != recordedMap) {
        described.problem = "the phantom map " + description.mapFile + " of " + name +
                            " is not the one the run read (its SHA-256 is not the one in " + recordName + ")";
        return described;
      }
    }
    auto phantom = std::make_unique<PhantomMap>();
    buildDescribedPhantom(*phantom, description, described.path.string(), lungDensity);
    described.description = std::move(description);
    described.phantom = std::move(phantom);
  } catch (const InputError& problem) {
    described.problem = "the phantom description " + name + " cannot be used: " + problem.what();
  }
  return described;
}
