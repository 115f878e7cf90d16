#pragma once
// The phantom a described run ran (Morvek --phantom FILE): its description,
// found and proven to be the one the run read, and built as the engine
// built it. The result file's header still carries a chest phantom's code
// for such a run, which is not the phantom that ran. Pure (no Qt); problems
// are reported as text, never thrown.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "phantom.h"
#include "phantom_description.h"
#include "result_set_check.h"

struct DescribedPhantom {
  std::string recorded;        // the record's "options.phantom", as named there
  std::filesystem::path path;  // the description used, when usable
  std::optional<PhantomDescription> description;
  std::unique_ptr<PhantomMap> phantom;  // the built grid; null when not usable
  // Why the description cannot be used ("" when it can), a phrase such as
  // "the phantom description CTDI-Head.json, named in head.run.json, is
  // neither beside head.dos3 nor in /opt/veltaro".
  std::string problem;

  bool usable() const { return phantom != nullptr; }
};

// The description that `record` (the run record that belongs to `result`)
// names, or nothing when the record names none (a run of the chest phantom).
// Looked for as recorded, relative to the result's directory (the engine's
// working directory) unless absolute, then by file name in `dataDirectory`;
// the first whose SHA-256 is the one the record lists under "inputs" is
// used, and its map file (if any) must match its recorded digest too. The
// grid is built with `lungDensity`, the result header's.
std::optional<DescribedPhantom> describedPhantomOf(const std::filesystem::path& result, const RecordContent& record,
                                                   const std::filesystem::path& dataDirectory, float lungDensity);
