#pragma once
// Which files beside a voxel world's dose volume belong to it. A run in a
// voxel world (Morvek --phantom WORLD.json) writes NAME.nrrd (the dose),
// NAME-sd.nrrd (its 1 sigma), NAME-organs.csv (the organ table) and the run
// record NAME.run.json, which names the SHA-256 of each under the roles
// "dose", "dose_uncertainty" and "organs". As for a map run's set
// (result_set_check.h, whose record reading and companion rule this uses), a
// companion is used only when the record belongs to the dose volume as read
// and names the companion's digest as read. Problems are reported as values,
// never thrown.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result_set_check.h"

// The endings of a voxel run's files, after NAME.
inline constexpr const char* kVoxelDoseEnding = ".nrrd";
inline constexpr const char* kVoxelSdEnding = "-sd.nrrd";
inline constexpr const char* kVoxelOrgansEnding = "-organs.csv";

// Whether a file name is a voxel run's dose volume: NAME.nrrd with a NAME
// that does not itself end in "-sd" (NAME-sd.nrrd is a companion).
bool isVoxelDoseName(std::string_view fileName);

// NAME + `ending` for the dose volume NAME.nrrd.
std::string voxelCompanionName(const std::string& doseName, const char* ending);

// What the record of a voxel run says beyond RecordContent (read leniently:
// a member that is missing or of another type is left empty).
struct VoxelRunFacts {
  bool voxelWorld = false;              // "world": "voxel"
  std::optional<uint64_t> seed;         // "options": {"seed"}
  std::string estimator;                // "options": {"estimator"}
  std::optional<double> doseVoxelMm;    // "options": {"dose_voxel_mm"}
  std::optional<double> energyKev;      // "options": {"energy_kev"}
  std::string spectrumFile;             // "options": {"spectrum"}
  std::optional<int64_t> historiesRun;  // "histories_run"
  std::optional<int64_t> historiesRequested;
  std::string sourcePath;                           // "source": {"path"}: continuous, projections, fixed, helical
  std::string sourceDescription;                    // "source": {"description"}
  std::string spectrumReading;                      // "source": {"spectrum"}
  std::string field;                                // "source": {"field"}
  std::string worldName;                            // "voxel_world": {"name"}
  std::optional<std::array<int64_t, 3>> doseCells;  // "voxel_world": {"dose_cells"}
  std::optional<double> airKermaPerHistory;         // keV/g per history
};

// Reads the facts from a record's text; empty facts when it is not JSON.
VoxelRunFacts voxelRunFactsOf(std::string_view recordText);

// Why something beside the dose volume is left out.
enum class LeftOutReason {
  RecordMissing,       // no NAME.run.json: nothing shows that any companion belongs
  RecordUnreadable,    // detail: why (the record reader's phrase)
  RecordOldVersion,    // a record without file digests
  RecordOtherVersion,  // detail: the version
  RecordOtherResult,   // the record names another dose volume's digest
  RecordNotVoxel,      // the record is of a map run
  CompanionMissing,    // named in the record, not there
  CompanionUnreadable,
  CompanionOtherRun,   // its digest is not the recorded one
  CompanionMalformed,  // it belongs, but does not read (detail: the reader's message)
  CompanionMismatch,   // it belongs, but its grid is not the dose volume's
  WorldNotRecorded,    // the record names no world description or no digest for it
  WorldMissing,        // not found beside the result nor in the data directory
  WorldChanged,        // found, but its (or a volume's) SHA-256 is not the recorded one
  WorldUnreadable,     // detail: the reader's message
  GridNotWhole,        // the dose cells are not whole world voxels (nearest-centre sampling used)
};

struct LeftOut {
  std::string file;  // the file it concerns, as the notice names it
  LeftOutReason reason;
  std::string detail;  // the reader's phrase, when there is one
};

// One plain English sentence for an item (the report's notice line).
std::string leftOutSentence(const LeftOut& item, const std::string& recordName);

// The whole notice line: the sentences of `items`, "" when there are none.
std::string leftOutNotice(const std::vector<LeftOut>& items, const std::string& recordName);

// The digests of the files found beside a dose volume (as SetDigests).
struct VoxelSetDigests {
  std::string dose;                   // of NAME.nrrd as read
  std::optional<std::string> record;  // the record's text
  std::string recordProblem;          // why a record that is there cannot be read
  std::optional<std::string> sd;      // "" for a file there but unreadable
  std::optional<std::string> organs;
};

struct VoxelSetVerdict {
  std::optional<RecordContent> record;  // when it belongs to the dose volume
  VoxelRunFacts facts;                  // from the record that belongs; empty otherwise
  bool useSd = false;
  bool useOrgans = false;
  std::vector<LeftOut> leftOut;
};

// Decides from the digests alone. `doseName` is NAME.nrrd.
VoxelSetVerdict decideVoxelSet(const std::string& doseName, const VoxelSetDigests& set);

// The set as read from disk, each used companion's bytes as digested.
struct VoxelSetCheck {
  VoxelSetVerdict verdict;
  std::string sdBytes, organsBytes;
};
VoxelSetCheck checkVoxelSet(const std::filesystem::path& dose, std::string_view doseBytes);

// Whether the record beside `dose` (a NAME.nrrd) is a voxel run's record
// (its "world" is "voxel"), without checking digests: the viewer's file list.
bool hasVoxelRecord(const std::filesystem::path& dose);
