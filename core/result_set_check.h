#pragma once
// Which files beside a result belong to it. A run writes NAME.dos3 with its
// companions (NAME.sd3, NAME.sdt3) and its run record NAME.run.json, which
// names the SHA-256 of every file of the set. A companion or the record's
// content is used only when the record is of a version that names digests,
// its "result" digest is that of the result file as read, and the
// companion's own digest is that of the companion as read: a companion left
// by another run, or a record written for another result, is never shown as
// this run's. Everything here reports problems as text and never throws.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regions.h"

// The record versions that name the digests of the set.
inline constexpr int kDigestRecordVersion = 2;

// One entry of the record's "files": its role ("result", "sd", "sd_total"),
// its name and its SHA-256 (64 lowercase hexadecimal digits).
struct RecordedFile {
  std::string role;
  std::string file;
  std::string sha256;
};

// What readers take from a run record.
struct RecordContent {
  int version = 0;                           // 0: the record names no version (an older engine)
  std::string mode;                          // "exact" or "parallel"; empty when not given
  std::optional<uint64_t> seed;              // the parallel mode's seed
  std::string estimator;                     // "analog", "track-length"; empty when not given
  std::optional<double> historiesRequested;  // "histories": {"requested", "run"}
  std::optional<double> historiesRun;
  std::vector<RecordedFile> files;
  std::optional<RegionTable> regions;  // nothing when the record has no region table

  // Provenance, read leniently: a member that is missing or of another type
  // is left empty and never makes the record unusable.
  std::string engineName, engineVersion;  // "engine": {"name", "version"}
  std::string start, finish;              // as recorded, e.g. "2026-12-13T00:00:00Z"
  std::optional<double> wallSeconds, cpuSeconds;
  std::optional<int64_t> threads, mpiProcesses;
  std::optional<double> targetUncertainty;  // per cent, when the run was given one
  // How the parallel mode found its in-air reference ("reference": "tally"
  // or "quadrature") and its primary dose ("primary": {"method":
  // "histories" or "quadrature"}); empty when not given.
  std::string reference, primaryMethod;
  // A computed primary's stated bound ("primary": {"relative_error_bound"}):
  // the largest error relative to the value over the cells that hold at
  // least 10^-2 of the largest primary dose, as a fraction; nothing when the
  // record gives none (sampled, or an older engine).
  std::optional<double> primaryErrorBound;
  // The air kerma at the rotation centre per history (keV/g) that the doses
  // are relative to, when the record gives it.
  std::optional<double> airKermaPerHistory;
  struct Input {
    std::string file, sha256;
  };
  std::vector<Input> inputs;  // "inputs": [{"file", "sha256"}]
  // "options": {"phantom"}: the description a described run ran, as named on
  // the engine's command line (relative to the result's directory, or
  // absolute); empty for a run of the chest phantom that the header names.
  // Names not in UTF-8 (here and in `inputs`) are their exact bytes, taken
  // from the record's "_hex" members.
  std::string phantom;

  // The digest recorded under "inputs" for `file` as named there; "" when
  // the record names none.
  std::string inputDigestOf(std::string_view file) const;

  // The digest recorded for a role; "" when the record has no such entry.
  std::string digestOf(std::string_view role) const;
};

struct RecordParse {
  std::optional<RecordContent> record;  // nothing when the text cannot be used
  std::string problem;                  // why not, e.g. "it is not JSON (byte 12)"
};

// Reads a record's text: JSON, an object, its members of the expected types
// where present, the region table sound (every region at most once, finite
// figures, uncertainties from 0 up; a region left out is one the phantom does
// not have, its row not present), every digest 64 lowercase hex digits.
// Numbers beyond the range of a double, wrong types and malformed text give
// a problem, never an exception.
RecordParse parseRecordText(std::string_view text);

// The digests of the files found beside a result; nothing for a file that
// is not there.
// An empty digest stands for a file that is there but cannot be read.
struct SetDigests {
  std::string result;                 // of the result file's bytes as read
  std::optional<std::string> record;  // the record's text (not its digest)
  std::string recordProblem;          // why a record that is there cannot be read
  std::optional<std::string> sd;
  std::optional<std::string> sdTotal;
};

// The verdict on a result's set.
struct SetVerdict {
  std::optional<RecordContent> record;  // the record, when it belongs to the result
  bool useSd = false;                   // NAME.sd3 belongs to the result
  bool useSdTotal = false;              // NAME.sdt3 belongs to the result
  // One plain line when something present (or named by the record) is not
  // used; "" when all is well or there is nothing beside the result.
  std::string notice;
};

// Whether a record belongs to a result: the first step of every set's
// decision (decideResultSet, and the voxel run's decideVoxelSet).
enum class RecordStanding {
  Belongs,       // the record is of a version naming digests and names `resultDigest` under the role
  Missing,       // there is no record
  Unreadable,    // `problem` says why
  OldVersion,    // a record without file digests (an older engine)
  OtherVersion,  // a version this program does not read (`problem`: the version)
  OtherResult,   // it was written for another result file
};
struct RecordAcceptance {
  RecordStanding standing = RecordStanding::Missing;
  std::optional<RecordContent> record;  // when it belongs
  std::string problem;
};
// `text` is the record's text (nothing when there is none), `readProblem`
// why a record that is there could not be read.
RecordAcceptance acceptRecord(const std::optional<std::string>& text, const std::string& readProblem,
                              const std::string& resultDigest, std::string_view role);

// How a companion that the record may name stands.
enum class CompanionStanding {
  Belongs,     // its digest is the recorded one
  Absent,      // neither there nor named in the record
  Missing,     // named in the record, not there
  Unreadable,  // there, but it cannot be read
  OtherRun,    // its digest is not the recorded one
};
// `digest`: nothing when the file is not there, "" when it cannot be read.
CompanionStanding companionStanding(const std::optional<std::string>& digest, const std::string& recorded);

// Decides from the digests alone. `resultName` is the result file's name as
// the notice shows it ("adult.dos3"); the companions are named after it.
SetVerdict decideResultSet(const std::string& resultName, const SetDigests& set);

// A result's set as read from disk: the verdict, and the bytes of each used
// companion exactly as they were digested, so that what is shown is what
// was checked.
struct ResultSetCheck {
  SetVerdict verdict;
  std::string resultSha256;         // of the result's bytes as read
  std::string sdName, sdTotalName;  // "NAME.sd3", "NAME.sdt3", for messages
  std::string sdBytes;              // NAME.sd3 when verdict.useSd
  std::string sdTotalBytes;         // NAME.sdt3 when verdict.useSdTotal
};

// Reads the companions and the record beside `result` (a path to NAME.dos3)
// and decides with the digest of `resultBytes`, the result as it was read.
// A companion that cannot be read counts as not there when it is missing,
// otherwise as not belonging (the notice says why).
ResultSetCheck checkResultSet(const std::filesystem::path& result, std::string_view resultBytes);

// Adds a sentence to a notice line.
void appendNotice(std::string& notice, const std::string& sentence);
