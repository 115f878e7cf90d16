/*
 * Turns a run record's JSON into RecordContent and decides from SHA-256 digests which files beside
 * a result belong to it. parseRecordText drives recordContent, which checks version, digests and
 * region table strictly by throwing RecordProblem and reads provenance leniently. Every exception
 * is caught there and becomes problem text. acceptRecord ranks the record against the result's
 * digest, companionStanding ranks each companion against its recorded digest, and decideResultSet
 * combines them into a verdict and one notice. checkResultSet reads and digests the files on disk,
 * decides, and keeps bytes only of companions that belong.
 */
#include "result_set_check.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "dose_file_check.h"
#include "file_digest.h"
#include "result_layout.h"
#include "result_set.h"

using nlohmann::json;

namespace {

// A problem of the record's content, caught where the record is read.
struct RecordProblem : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Non-numbers and infinite or NaN numbers throw, with `what` naming the member so the message says
// which member of which region failed.
double finiteNumber(const json& value, const std::string& what) {
  if (!value.is_number() || !std::isfinite(value.get<double>())) throw RecordProblem(what + " is not a finite number");
  return value.get<double>();
}

// A missing or null member reads as empty text; any other non-string throws. An absent "sha256"
// thus reaches isDigest as "" and is refused there.
std::string text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) throw RecordProblem(std::string("\"") + key + "\" is not text");
  return it->get<std::string>();
}

// Missing or null gives nothing; a value that is present must be finite, or the whole record is
// refused.
std::optional<double> optionalNumber(const json& object, const std::string& key, const std::string& what) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return finiteNumber(*it, what);
}

RegionTable regionTable(const json& regions) {
  if (!regions.is_array()) throw RecordProblem("\"regions\" is not a list");
  RegionTable table;
  // Every row starts absent, so only regions listed in the record end up present; an unlisted
  // region stays absent.
  for (RegionDose& row : table) row.present = false;
  std::array<bool, kRegionCount> seen{};
  for (const json& entry : regions) {
    if (!entry.is_object() || !entry.contains("region") || !entry["region"].is_string())
      throw RecordProblem("a region entry has no \"region\" name");
    const std::string name = entry["region"];
    int r = 0;
    while (r < kRegionCount && kRegionNames[std::size_t(r)] != name) ++r;
    if (r == kRegionCount) throw RecordProblem("unknown region \"" + name + "\"");
    // Without this check a second entry would overwrite the first one's figures.
    if (seen[std::size_t(r)]) throw RecordProblem("region \"" + name + "\" is listed twice");
    seen[std::size_t(r)] = true;
    RegionDose& row = table[std::size_t(r)];
    row.present = true;
    const struct {
      RegionFigure* figure;
      const char* key;
    } figures[] = {{&row.total, "total"}, {&row.primary, "primary"}, {&row.scattered, "scattered"}};
    for (const auto& f : figures) {
      const std::string what = "region \"" + name + "\": \"" + f.key + "\"";
      const auto value = entry.find(f.key);
      // A missing figure is reported with the same wording as a non-finite one.
      if (value == entry.end()) throw RecordProblem(what + " is not a finite number");
      f.figure->value = finiteNumber(*value, what);
      // The uncertainty's key is the figure's key plus "_sd", e.g. "total_sd". It may be absent or
      // null, but when given must be finite and at least 0.
      const std::string sdKey = std::string(f.key) + "_sd";
      f.figure->sd = optionalNumber(entry, sdKey, "region \"" + name + "\": \"" + sdKey + "\"");
      if (f.figure->sd && *f.figure->sd < 0)
        throw RecordProblem("region \"" + name + "\": \"" + sdKey + "\" is not a number from 0 up");
    }
  }
  // A region the phantom does not have is left out of the record (a PMMA
  // phantom has no lung); the row stays absent. Weighted needs its parts.
  const std::array<double, 3> shares =
      weightedShares(table[std::size_t(Region::Centre)].present, table[std::size_t(Region::Anterior)].present,
                     table[std::size_t(Region::Lateral)].present);
  // A listed weighted row is refused unless weightedShares, fed the presence of centre, anterior
  // and lateral, gives a first share above 0. Because the test is written as !(x > 0), a NaN share
  // is refused too.
  if (table[std::size_t(Region::Weighted)].present && !(shares[0] > 0))
    throw RecordProblem("region \"weighted\" is listed without the centre and anterior or lateral");
  return table;
}

// Exactly 64 characters, each 0-9 or a-f; uppercase hex and the empty text of a missing digest are
// refused.
bool isDigest(const std::string& digest) {
  if (digest.size() != 64) return false;
  for (char c : digest)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Lenient readers for the provenance members: what is not of the expected
// type is left out.
std::string lenientText(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<double> lenientNumber(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number() || !std::isfinite(it->get<double>())) return std::nullopt;
  return it->get<double>();
}

std::optional<int64_t> lenientCount(const json& object, const char* key) {
  const auto it = object.find(key);
  // Only JSON integers count; 4.0 gives nothing rather than a truncated count.
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

// A name as the engine wrote it: its exact bytes from the sibling "KEY_hex"
// when the name is not UTF-8 (the text then holds U+FFFD in their place).
std::string lenientName(const json& object, const char* key) {
  // When KEY_hex holds an even, non-zero number of hex digits of either case, each pair becomes
  // one byte, e.g. "c3" gives 12 × 16 + 3 = 195. Odd length, an empty string or any other
  // character falls back to KEY as text.
  const auto hex = object.find(std::string(key) + "_hex");
  if (hex != object.end() && hex->is_string()) {
    const std::string& digits = hex->get_ref<const std::string&>();
    std::string bytes;
    const auto value = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1));
    };
    bool valid = digits.size() % 2 == 0 && !digits.empty();
    for (std::size_t i = 0; valid && i < digits.size(); i += 2) {
      // The even length checked above keeps i + 1 inside the string.
      const int high = value(digits[i]), low = value(digits[i + 1]);
      valid = high >= 0 && low >= 0;
      // A failing pair still appends a byte, but the loop then stops and the bytes are dropped.
      bytes += char(high * 16 + low);
    }
    if (valid) return bytes;
  }
  return lenientText(object, key);
}

// Copies only members of the expected type and skips any other value, so nothing here can make a
// record unusable.
void readProvenance(const json& root, RecordContent& record) {
  if (const auto it = root.find("engine"); it != root.end() && it->is_object()) {
    record.engineName = lenientText(*it, "name");
    record.engineVersion = lenientText(*it, "version");
  }
  record.start = lenientText(root, "start");
  record.finish = lenientText(root, "finish");
  record.wallSeconds = lenientNumber(root, "wall_seconds");
  record.cpuSeconds = lenientNumber(root, "cpu_seconds");
  record.threads = lenientCount(root, "threads");
  record.mpiProcesses = lenientCount(root, "mpi_processes");
  // The engine writes {"percent", "measure", "reached", "ended_by"}, or null.
  if (const auto it = root.find("target_uncertainty"); it != root.end() && it->is_object())
    record.targetUncertainty = lenientNumber(*it, "percent");
  else
    record.targetUncertainty = lenientNumber(root, "target_uncertainty");
  record.reference = lenientText(root, "reference");
  if (const auto it = root.find("primary"); it != root.end() && it->is_object()) {
    record.primaryMethod = lenientText(*it, "method");
    // A bound below 0 is not one.
    const std::optional<double> bound = lenientNumber(*it, "relative_error_bound");
    if (bound && *bound >= 0) record.primaryErrorBound = bound;
  }
  if (const auto it = root.find("air_kerma_per_history"); it != root.end() && it->is_object())
    record.airKermaPerHistory = lenientNumber(*it, "kev_per_g");
  if (const auto it = root.find("options"); it != root.end() && it->is_object())
    record.phantom = lenientName(*it, "phantom");
  if (const auto it = root.find("inputs"); it != root.end() && it->is_array())
    for (const json& entry : *it)
      if (entry.is_object()) record.inputs.push_back({lenientName(entry, "file"), lenientText(entry, "sha256")});
}

// Strict members are read in order: version, mode, seed, estimator, histories, files, regions. The
// first wrong one throws and ends the read, so provenance is read only for records that pass.
RecordContent recordContent(const json& root) {
  if (!root.is_object()) throw RecordProblem("it is not a JSON object");
  RecordContent record;
  // A missing or null version leaves 0, the older-engine mark; the upper bound keeps the value
  // within int for the cast.
  if (const auto it = root.find("record_version"); it != root.end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 1000000)
      throw RecordProblem("\"record_version\" is not a whole number from 1 up");
    record.version = int(it->get<int64_t>());
  }
  record.mode = text(root, "mode");
  if (const auto it = root.find("seed"); it != root.end() && !it->is_null()) {
    // Only a non-negative JSON integer counts; negative numbers and fractions are refused.
    if (!it->is_number_unsigned()) throw RecordProblem("\"seed\" is not a whole number from 0 up");
    record.seed = it->get<uint64_t>();
  }
  record.estimator = text(root, "estimator");
  if (const auto it = root.find("histories"); it != root.end() && !it->is_null()) {
    if (!it->is_object()) throw RecordProblem("\"histories\" is not an object");
    record.historiesRequested = optionalNumber(*it, "requested", "\"histories\": \"requested\"");
    record.historiesRun = optionalNumber(*it, "run", "\"histories\": \"run\"");
  }
  if (const auto it = root.find("files"); it != root.end() && !it->is_null()) {
    if (!it->is_array()) throw RecordProblem("\"files\" is not a list");
    for (const json& entry : *it) {
      if (!entry.is_object()) throw RecordProblem("a \"files\" entry is not an object");
      // A missing role or name reads as empty; only the digest must be well formed.
      RecordedFile file{text(entry, "role"), text(entry, "file"), text(entry, "sha256")};
      if (!isDigest(file.sha256))
        throw RecordProblem("the digest of \"" + file.role + "\" is not 64 lowercase hexadecimal digits");
      record.files.push_back(std::move(file));
    }
  }
  // An absent, null or empty region list leaves regions as nothing rather than an all-absent
  // table.
  if (const auto it = root.find("regions"); it != root.end() && !it->is_null() && !(it->is_array() && it->empty()))
    record.regions = regionTable(*it);
  readProvenance(root, record);
  return record;
}

std::string fileName(const std::string& resultName, const char* ending) { return besideResult(resultName, ending); }

// A companion's standing: used, or why not.
struct CompanionState {
  const char* ending;
  // Points into the caller's SetDigests, so this state must not outlive it.
  const std::optional<std::string>* digest;
  // The role under which the record's "files" give this companion's digest.
  const char* role;
  bool used = false;
  std::string why;  // "" when used or simply not there
};

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  // Two names give "A and B"; three give "A and B and C".
  for (std::size_t n = 0; n < names.size(); ++n) out += (n == 0 ? "" : " and ") + names[n];
  return out;
}

}  // namespace

// The first entry with the role wins; no entry gives "", which callers compare against a computed
// digest.
std::string RecordContent::digestOf(std::string_view role) const {
  for (const RecordedFile& file : files)
    if (file.role == role) return file.sha256;
  return {};
}

std::string RecordContent::inputDigestOf(std::string_view file) const {
  for (const Input& input : inputs)
    if (input.file == file) return input.sha256;
  return {};
}

// Catches run from most specific to least. parse_error covers malformed text and carries its byte
// offset, and RecordProblem covers content. out_of_range covers numbers beyond the library's
// number range, and any other std::exception comes last.
RecordParse parseRecordText(std::string_view text) {
  RecordParse parse;
  try {
    const json root = json::parse(text.begin(), text.end());
    parse.record = recordContent(root);
  } catch (const json::parse_error& error) {
    parse.problem = "it is not JSON (byte " + std::to_string(error.byte) + ")";
  } catch (const RecordProblem& problem) {
    parse.problem = problem.what();
  } catch (const json::out_of_range&) {
    parse.problem = "it holds a number beyond the range of the program's numbers";
  } catch (const std::exception& error) {
    parse.problem = std::string("it cannot be read (") + error.what() + ")";
  }
  // Guarantees that a returned problem never comes with a record.
  if (!parse.problem.empty()) parse.record.reset();
  return parse;
}

void appendNotice(std::string& notice, const std::string& sentence) {
  // An empty sentence adds nothing, so callers may pass a reason that can be empty; otherwise
  // sentences are separated by one space.
  if (sentence.empty()) return;
  if (!notice.empty()) notice += ' ';
  notice += sentence;
}

RecordAcceptance acceptRecord(const std::optional<std::string>& text, const std::string& readProblem,
                              const std::string& resultDigest, std::string_view role) {
  // Checks run in a fixed order and stop at the first that fails: presence, parse, version 0, a
  // version other than kDigestRecordVersion, then the digest under `role`. Only a record passing
  // all of them is handed back.
  RecordAcceptance acceptance;
  if (!text) {
    // No text and no read problem means no file; a read problem means a file that is there but
    // unreadable.
    acceptance.standing = readProblem.empty() ? RecordStanding::Missing : RecordStanding::Unreadable;
    acceptance.problem = readProblem;
    return acceptance;
  }
  RecordParse parse = parseRecordText(*text);
  if (!parse.record) {
    acceptance.standing = RecordStanding::Unreadable;
    acceptance.problem = parse.problem;
  } else if (parse.record->version == 0) {
    acceptance.standing = RecordStanding::OldVersion;
  } else if (parse.record->version != kDigestRecordVersion) {
    acceptance.standing = RecordStanding::OtherVersion;
    // The unexpected version travels in `problem` for the message.
    acceptance.problem = std::to_string(parse.record->version);
  } else if (parse.record->digestOf(role) != resultDigest) {
    acceptance.standing = RecordStanding::OtherResult;
  } else {
    acceptance.standing = RecordStanding::Belongs;
    acceptance.record = std::move(parse.record);
  }
  return acceptance;
}

// A present file whose digest matches the recorded one Belongs. A present file while the record
// names none ("") is OtherRun. Not present and not named is Absent. A read failure (digest "") is
// Unreadable whatever the record says.
CompanionStanding companionStanding(const std::optional<std::string>& digest, const std::string& recorded) {
  if (!digest.has_value()) return recorded.empty() ? CompanionStanding::Absent : CompanionStanding::Missing;
  if (digest->empty()) return CompanionStanding::Unreadable;
  return recorded == *digest ? CompanionStanding::Belongs : CompanionStanding::OtherRun;
}

SetVerdict decideResultSet(const std::string& resultName, const SetDigests& set) {
  // Without a belonging record every companion is refused, and the notice gives the record's
  // reason and names the companions found. With one, each companion is judged against its recorded
  // digest.
  SetVerdict verdict;
  const std::string recordName = fileName(resultName, kRunRecordEnding);
  std::vector<std::string> present;
  // An unreadable companion counts as present here, since its digest is "" rather than nothing.
  for (const auto& [digest, ending] : {std::pair{&set.sd, kUncertaintyEnding}, {&set.sdTotal, kTotalUncertaintyEnding}})
    if (digest->has_value()) present.push_back(fileName(resultName, ending));
  // Without a record that belongs to the result, no companion can be shown to.
  const auto recordNotUsed = [&](const std::string& why) {
    // A missing record passes an empty reason, so no sentence about the record; with no companion
    // present either, the notice stays empty.
    if (!why.empty()) verdict.notice = "Run record " + recordName + " not used: " + why + ".";
    if (!present.empty())
      appendNotice(verdict.notice, "Uncertainty not shown: nothing shows that " + joinNames(present) +
                                       (present.size() == 1 ? " belongs" : " belong") + " to " + resultName + ".");
    // Returns a copy of the captured verdict with no record and both use flags false.
    return verdict;
  };
  RecordAcceptance acceptance = acceptRecord(set.record, set.recordProblem, set.result, "result");
  switch (acceptance.standing) {
    case RecordStanding::Missing:
      return recordNotUsed("");
    case RecordStanding::Unreadable:
      return recordNotUsed(acceptance.problem);
    case RecordStanding::OldVersion:
      return recordNotUsed("it is from an older engine version without file digests");
    case RecordStanding::OtherVersion:
      return recordNotUsed("its version " + acceptance.problem + " is not one this program reads");
    case RecordStanding::OtherResult:
      return recordNotUsed("it was written for another result file");
    case RecordStanding::Belongs:
      break;
  }
  // Reached only for Belongs, so the record is there for digestOf below.
  verdict.record = std::move(acceptance.record);
  CompanionState companions[] = {{kUncertaintyEnding, &set.sd, "sd", false, {}},
                                 {kTotalUncertaintyEnding, &set.sdTotal, "sd_total", false, {}}};
  std::string reasons;
  for (CompanionState& c : companions) {
    const std::string name = fileName(resultName, c.ending);
    switch (companionStanding(*c.digest, verdict.record->digestOf(c.role))) {
      case CompanionStanding::Belongs:
        c.used = true;
        break;
      case CompanionStanding::Absent:
        break;
      case CompanionStanding::Missing:
        c.why = name + ", named in " + recordName + ", is missing";
        break;
      case CompanionStanding::Unreadable:
        c.why = name + " cannot be read";
        break;
      case CompanionStanding::OtherRun:
        c.why = name + " belongs to another run (its digest is not in " + recordName + ")";
        break;
    }
    // Reasons are joined with "; " in sd, then sd_total order.
    if (!c.why.empty()) reasons += (reasons.empty() ? "" : "; ") + c.why;
  }
  verdict.useSd = companions[0].used;
  verdict.useSdTotal = companions[1].used;
  // When the sd companion has no reason (used or absent), the only reason is the total's, so the
  // notice names the total dose. E.g. sd used and sd_total from another run gives "Uncertainty of
  // the total dose not shown: ...".
  if (!reasons.empty())
    verdict.notice = std::string(companions[0].why.empty() ? "Uncertainty of the total dose not shown: "
                                                           : "Uncertainty not shown: ") +
                     reasons + ".";
  return verdict;
}

ResultSetCheck checkResultSet(const std::filesystem::path& result, std::string_view resultBytes) {
  const std::string resultName = result.filename().string();
  const auto beside = [&](const char* ending) { return result.parent_path() / besideResult(resultName, ending); };
  SetDigests set;
  // The digest is taken from the bytes the caller already read, not from a second read, so the
  // verdict concerns what was shown.
  set.result = sha256OfBytes(resultBytes);

  // A record is a few kilobytes; a companion has the result's fixed size.
  constexpr std::uintmax_t largestRecord = 16u << 20;
  constexpr std::uintmax_t largestCompanion = 2 * kResultFileBytes;
  std::string recordText;
  const std::string recordProblem = readWholeFile(beside(kRunRecordEnding), largestRecord, "a run record", recordText);
  // The exact text "no such file" counts as no record at all; any other problem is kept and makes
  // the record Unreadable.
  if (recordProblem.empty())
    set.record = std::move(recordText);
  else if (recordProblem != "no such file")
    set.recordProblem = recordProblem;

  std::string companionBytes[2];
  const char* endings[] = {kUncertaintyEnding, kTotalUncertaintyEnding};
  std::optional<std::string>* digests[] = {&set.sd, &set.sdTotal};
  for (int n = 0; n < 2; ++n) {
    const std::string problem = readWholeFile(beside(endings[n]), largestCompanion, "a companion", companionBytes[n]);
    if (problem == "no such file") continue;
    *digests[n] = problem.empty() ? sha256OfBytes(companionBytes[n]) : std::string();
  }

  ResultSetCheck check;
  check.verdict = decideResultSet(resultName, set);
  check.resultSha256 = set.result;
  check.sdName = besideResult(resultName, kUncertaintyEnding);
  check.sdTotalName = besideResult(resultName, kTotalUncertaintyEnding);
  // Bytes move out only for used companions, so what is returned is exactly what was digested and
  // matched the record.
  if (check.verdict.useSd) check.sdBytes = std::move(companionBytes[0]);
  if (check.verdict.useSdTotal) check.sdTotalBytes = std::move(companionBytes[1]);
  return check;
}
