/*
 * Decides which files beside a voxel run's dose volume NAME.nrrd may be shown with it.
 * checkVoxelSet reads the run record and the two companions from the dose's directory and hashes
 * them. decideVoxelSet then judges from those digests alone: the record must first pass
 * acceptRecord against the dose digest and say "world": "voxel", and only then is each companion
 * matched against the digest its role names. Every refusal becomes a LeftOut item, which
 * leftOutSentence and leftOutNotice turn into the report's notice line. voxelRunFactsOf reads the
 * record's extra members leniently and never throws.
 */
#include "voxel_set_check.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "dose_file_check.h"
#include "file_digest.h"
#include "result_layout.h"

using nlohmann::json;

namespace {

// Gives "" both when the key is missing and when it is not a string, so callers cannot tell these
// apart from a recorded empty string.
std::string textOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Integers are accepted and converted to double; NaN or infinite values are treated like a missing
// member.
std::optional<double> numberOf(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Only integer JSON numbers count, so a value written as 1e6 or 5.0 leaves the count empty.
std::optional<int64_t> countOf(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

// The pointer refers into `object` and is valid only while that json lives; it is null for a
// missing or non-object member.
const json* objectOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

// The size test comes first so that substr is never asked for a start before the beginning, e.g.
// text "sd" with ending ".nrrd".
bool endsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Example: "chest.nrrd" gives "chest". A name without the ending is kept whole, so "chest.txt"
// would give companions such as "chest.txt-sd.nrrd".
std::string stemOf(const std::string& doseName) {
  return endsWith(doseName, kVoxelDoseEnding)
             ? doseName.substr(0, doseName.size() - std::string_view(kVoxelDoseEnding).size())
             : doseName;
}

// A record is a few kilobytes (the organ list of a large world a few more).
constexpr std::uintmax_t kLargestRecord = 16u << 20;
// A dose uncertainty volume of a world of 2^31 voxels at one voxel per cell.
constexpr std::uintmax_t kLargestVolume = std::uintmax_t{12} << 31;

}  // namespace

// The strict size test rejects a bare ".nrrd". "lung-sd.nrrd" ends in ".nrrd" too, but it is
// rejected as the uncertainty companion of "lung.nrrd".
bool isVoxelDoseName(std::string_view fileName) {
  return fileName.size() > std::string_view(kVoxelDoseEnding).size() && endsWith(fileName, kVoxelDoseEnding) &&
         !endsWith(fileName, kVoxelSdEnding);
}

// Example: "chest.nrrd" with kVoxelSdEnding gives "chest-sd.nrrd", and with kRunRecordEnding gives
// the record's name.
std::string voxelCompanionName(const std::string& doseName, const char* ending) { return stemOf(doseName) + ending; }

VoxelRunFacts voxelRunFactsOf(std::string_view recordText) {
  VoxelRunFacts facts;
  json root;
  try {
    // Any parse failure returns default facts, with voxelWorld false, so unparsable text reads as
    // a non-voxel record.
    root = json::parse(recordText.begin(), recordText.end());
  } catch (const std::exception&) {
    return facts;
  }
  // A top-level array or scalar also yields default facts.
  if (!root.is_object()) return facts;
  facts.voxelWorld = textOf(root, "world") == "voxel";
  if (const json* options = objectOf(root, "options")) {
    // nlohmann stores non-negative integers as unsigned, so a negative or fractional seed leaves
    // the seed empty.
    if (const auto it = options->find("seed"); it != options->end() && it->is_number_unsigned())
      facts.seed = it->get<uint64_t>();
    facts.estimator = textOf(*options, "estimator");
    facts.doseVoxelMm = numberOf(*options, "dose_voxel_mm");
    facts.energyKev = numberOf(*options, "energy_kev");
    facts.spectrumFile = textOf(*options, "spectrum");
  }
  facts.historiesRun = countOf(root, "histories_run");
  facts.historiesRequested = countOf(root, "histories_requested");
  if (const json* source = objectOf(root, "source")) {
    facts.sourcePath = textOf(*source, "path");
    facts.sourceDescription = textOf(*source, "description");
    facts.spectrumReading = textOf(*source, "spectrum");
    facts.field = textOf(*source, "field");
  }
  if (const json* world = objectOf(root, "voxel_world")) {
    facts.worldName = textOf(*world, "name");
    // The cells are taken only when there are exactly three entries and all are integers. After
    // the first non-integer, `whole` stays false and the later entries are skipped.
    if (const auto it = world->find("dose_cells"); it != world->end() && it->is_array() && it->size() == 3) {
      std::array<int64_t, 3> cells{};
      bool whole = true;
      for (size_t a = 0; a < 3; ++a) {
        whole = whole && (*it)[a].is_number_integer();
        if (whole) cells[a] = (*it)[a].get<int64_t>();
      }
      if (whole) facts.doseCells = cells;
    }
  }
  facts.airKermaPerHistory = numberOf(root, "air_kerma_kev_per_g_per_history");
  return facts;
}

// Every enumerator returns from the switch, so the trailing return {} is reached only for a value
// outside the enum.
std::string leftOutSentence(const LeftOut& item, const std::string& recordName) {
  const std::string& f = item.file;
  switch (item.reason) {
    case LeftOutReason::RecordMissing:
      return f + " not used: there is no run record " + recordName + " to show that it belongs to this dose volume.";
    case LeftOutReason::RecordUnreadable:
      return "Run record " + recordName + " not used: " + item.detail + ".";
    case LeftOutReason::RecordOldVersion:
      return "Run record " + recordName + " not used: it is from an older engine version without file digests.";
    case LeftOutReason::RecordOtherVersion:
      return "Run record " + recordName + " not used: its version " + item.detail + " is not one this program reads.";
    case LeftOutReason::RecordOtherResult:
      return "Run record " + recordName + " not used: it was written for another dose volume.";
    case LeftOutReason::RecordNotVoxel:
      return "Run record " + recordName + " not used: it is the record of a run that was not in a voxel world.";
    case LeftOutReason::CompanionMissing:
      return f + " not shown: it is named in " + recordName + " but missing.";
    case LeftOutReason::CompanionUnreadable:
      return f + " not shown: it cannot be read.";
    case LeftOutReason::CompanionOtherRun:
      return f + " not shown: it belongs to another run (its digest is not in " + recordName + ").";
    case LeftOutReason::CompanionMalformed:
      return f + " not shown: " + item.detail + ".";
    case LeftOutReason::CompanionMismatch:
      return f + " not shown: " + item.detail + ".";
    case LeftOutReason::WorldNotRecorded:
      // With no world file name, the sentence ends "...the voxel world it ran in."
      return "Anatomy and organs not shown: " + recordName + " names no digest of the voxel world " +
             (f.empty() ? std::string("it ran in") : f) + ".";
    case LeftOutReason::WorldMissing:
      return "Anatomy and organs not shown: the voxel world " + f + ", named in " + recordName + ", is not found" +
             (item.detail.empty() ? std::string() : " (looked for " + item.detail + ")") + ".";
    case LeftOutReason::WorldChanged:
      return "Anatomy and organs not shown: " + f + " is not the one the run read (its SHA-256 is not the one in " +
             recordName + ").";
    case LeftOutReason::WorldUnreadable:
      return "Anatomy and organs not shown: " + item.detail + ".";
    case LeftOutReason::GridNotWhole:
      return "The dose cells of " + f +
             " are not whole voxels of the world: each voxel is shown with the cell "
             "that holds its centre.";
  }
  return {};
}

// For an empty item list the result is "".
std::string leftOutNotice(const std::vector<LeftOut>& items, const std::string& recordName) {
  std::string notice;
  for (const LeftOut& item : items) appendNotice(notice, leftOutSentence(item, recordName));
  return notice;
}

VoxelSetVerdict decideVoxelSet(const std::string& doseName, const VoxelSetDigests& set) {
  VoxelSetVerdict verdict;
  const std::string recordName = voxelCompanionName(doseName, kRunRecordEnding);
  const std::string sdName = voxelCompanionName(doseName, kVoxelSdEnding);
  const std::string organsName = voxelCompanionName(doseName, kVoxelOrgansEnding);
  // Used for every refusal of the record. A missing record adds no item of its own. Every other
  // refusal names the record, and then each companion that was found (including an unreadable one,
  // whose digest is "") gets a RecordMissing item. The verdict comes back with no record and with
  // both use flags false.
  const auto presentWithoutRecord = [&](LeftOutReason reason, const std::string& detail) {
    if (reason != LeftOutReason::RecordMissing) verdict.leftOut.push_back({recordName, reason, detail});
    // Nothing shows that a companion belongs to the dose volume.
    for (const auto& [digest, name] : {std::pair{&set.sd, &sdName}, {&set.organs, &organsName}})
      if (digest->has_value()) verdict.leftOut.push_back({*name, LeftOutReason::RecordMissing, {}});
    return verdict;
  };
  // The record is judged against the dose digest under the role "dose" before anything else;
  // companions are only considered for a record that belongs.
  RecordAcceptance acceptance = acceptRecord(set.record, set.recordProblem, set.dose, "dose");
  switch (acceptance.standing) {
    case RecordStanding::Missing:
      return presentWithoutRecord(LeftOutReason::RecordMissing, {});
    case RecordStanding::Unreadable:
      return presentWithoutRecord(LeftOutReason::RecordUnreadable, acceptance.problem);
    case RecordStanding::OldVersion:
      return presentWithoutRecord(LeftOutReason::RecordOldVersion, {});
    case RecordStanding::OtherVersion:
      return presentWithoutRecord(LeftOutReason::RecordOtherVersion, acceptance.problem);
    case RecordStanding::OtherResult:
      return presentWithoutRecord(LeftOutReason::RecordOtherResult, {});
    case RecordStanding::Belongs:
      break;
  }
  VoxelRunFacts facts = voxelRunFactsOf(*set.record);
  // A record that belongs to this dose but comes from a map run is refused like any other refused
  // record.
  if (!facts.voxelWorld) return presentWithoutRecord(LeftOutReason::RecordNotVoxel, {});
  // The record and facts are stored only after the voxel test, so a refused record leaves the
  // facts empty, as the header promises.
  verdict.record = std::move(acceptance.record);
  verdict.facts = std::move(facts);
  struct Companion {
    const std::optional<std::string>* digest;
    const char* role;
    const std::string* name;
    bool* used;
  };
  // The pointer table lets one switch handle both companions. Each role string is the key the
  // record is asked for, and `used` writes straight into the verdict's flag.
  for (const Companion& c : {Companion{&set.sd, "dose_uncertainty", &sdName, &verdict.useSd},
                             Companion{&set.organs, "organs", &organsName, &verdict.useOrgans}}) {
    switch (companionStanding(*c.digest, verdict.record->digestOf(c.role))) {
      case CompanionStanding::Belongs:
        *c.used = true;
        break;
      // Absent adds no item and leaves the flag false.
      case CompanionStanding::Absent:
        break;
      case CompanionStanding::Missing:
        verdict.leftOut.push_back({*c.name, LeftOutReason::CompanionMissing, {}});
        break;
      case CompanionStanding::Unreadable:
        verdict.leftOut.push_back({*c.name, LeftOutReason::CompanionUnreadable, {}});
        break;
      case CompanionStanding::OtherRun:
        verdict.leftOut.push_back({*c.name, LeftOutReason::CompanionOtherRun, {}});
        break;
    }
  }
  return verdict;
}

VoxelSetCheck checkVoxelSet(const std::filesystem::path& dose, std::string_view doseBytes) {
  const std::string doseName = dose.filename().string();
  // Companions and record are only looked for in the dose volume's own directory.
  const auto beside = [&](const char* ending) { return dose.parent_path() / voxelCompanionName(doseName, ending); };
  VoxelSetDigests set;
  set.dose = sha256OfBytes(doseBytes);
  std::string recordText;
  const std::string recordProblem = readWholeFile(beside(kRunRecordEnding), kLargestRecord, "a run record", recordText);
  // "no such file" leaves both record and recordProblem empty, which acceptRecord receives as a
  // missing record; any other read problem is passed on as the reason.
  if (recordProblem.empty())
    set.record = std::move(recordText);
  else if (recordProblem != "no such file")
    set.recordProblem = recordProblem;
  std::string bytes[2];
  const char* endings[] = {kVoxelSdEnding, kVoxelOrgansEnding};
  std::optional<std::string>* digests[] = {&set.sd, &set.organs};
  for (int n = 0; n < 2; ++n) {
    // Each companion is read with the volume cap, 12 << 31 bytes, while the record is capped at 16
    // << 20.
    const std::string problem = readWholeFile(beside(endings[n]), kLargestVolume, "a companion", bytes[n]);
    if (problem == "no such file") continue;
    *digests[n] = problem.empty() ? sha256OfBytes(bytes[n]) : std::string();
  }
  VoxelSetCheck check;
  check.verdict = decideVoxelSet(doseName, set);
  // Bytes are handed out only for companions the verdict uses; the bytes of refused ones are
  // dropped with the local array.
  if (check.verdict.useSd) check.sdBytes = std::move(bytes[0]);
  if (check.verdict.useOrgans) check.organsBytes = std::move(bytes[1]);
  return check;
}

// No digests are compared here. Any read problem, including a missing record, gives false, and
// otherwise only the "world" member decides.
bool hasVoxelRecord(const std::filesystem::path& dose) {
  std::string text;
  if (!readWholeFile(dose.parent_path() / voxelCompanionName(dose.filename().string(), kRunRecordEnding),
                     kLargestRecord, "a run record", text)
           .empty())
    return false;
  return voxelRunFactsOf(text).voxelWorld;
}
