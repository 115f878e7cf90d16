#include "process_group.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <utility>

std::vector<ProcessGroup> simulatedProcesses(int size) {
  struct Mailbox {
    std::mutex lock;
    std::map<std::pair<int64_t, int>, BatchSums> parts;  // by (batch, rank)
  };
  auto mailbox = std::make_shared<Mailbox>();
  std::vector<ProcessGroup> groups(static_cast<size_t>(size));
  for (int rank = 0; rank < size; ++rank) {
    ProcessGroup& g = groups[static_cast<size_t>(rank)];
    g.rank = rank;
    g.size = size;
    g.addBatchParts = [mailbox, rank](BatchSums& sums, int64_t batch, int first, int last) {
      const std::lock_guard<std::mutex> lock(mailbox->lock);
      if (rank != last) {
        mailbox->parts.insert_or_assign({batch, rank}, sums);
        return;
      }
      for (int from = first; from < last; ++from) {
        const auto part = mailbox->parts.find({batch, from});
        if (part == mailbox->parts.end())
          throw std::logic_error("simulated process " + std::to_string(rank) + " completes batch " +
                                 std::to_string(batch) + " before process " + std::to_string(from) + " ran");
        sums.add(part->second);
        mailbox->parts.erase(part);
      }
    };
  }
  return groups;
}

bool startedByMpirun() {
  return std::getenv("OMPI_COMM_WORLD_SIZE") != nullptr || std::getenv("PMIX_RANK") != nullptr ||
         std::getenv("PMI_RANK") != nullptr;
}

namespace {

// An announcement read back: the directory on the first line, then a file
// name and its digest per line (names hold no line ends; digests no blanks).
struct Announcement {
  std::string directory;
  std::vector<InputDigest> inputs;
};

Announcement parse(const std::string& text) {
  Announcement a;
  std::istringstream in(text);
  std::getline(in, a.directory);
  for (std::string line; std::getline(in, line);) {
    const size_t blank = line.rfind(' ');
    if (blank == std::string::npos) continue;
    a.inputs.push_back({line.substr(0, blank), line.substr(blank + 1)});
  }
  return a;
}

}  // namespace

std::string optionsAnnouncement(const RunOptions& o) {
  auto number = [](double value) {
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
  };
  // Line ends in names are shown as \n: one option per line.
  auto escaped = [](const std::string& value) {
    std::string text;
    for (char c : value) text += c == '\n' ? std::string("\\n") : std::string(1, c);
    return text;
  };
  const std::string none = "(not given)";
  std::string text;
  auto put = [&](const char* name, const std::string& value) { text += std::string(name) + ' ' + value + '\n'; };
  put("--threads", o.threads ? std::to_string(*o.threads) : none);
  put("--seed", std::to_string(o.seedOrDefault()));
  put("--estimator", o.estimator);
  put("--reference", o.reference);
  put("--primary", o.primary);
  put("--field", o.field);
  put("--phantom", o.phantom.empty() ? none : escaped(o.phantom));
  put("--spectrum", o.spectrum.empty() ? none : escaped(o.spectrum));
  put("--energy", o.energy ? number(*o.energy) : none);
  put("--target-uncertainty", o.targetUncertainty ? number(*o.targetUncertainty) : none);
  put("--projections", o.projections ? std::to_string(*o.projections) : none);
  put("--continuous", o.continuous ? "given" : none);
  put("--angle", o.angle ? number(*o.angle) : none);
  put("--start-angle", number(o.startAngle));
  put("--pitch", o.pitch ? number(*o.pitch) : none);
  put("--scan-length", o.scanLength ? number(*o.scanLength) : none);
  put("--dose-voxel", number(o.doseVoxel));
  put("--splitting", number(o.splitting));
  put("--yes", o.yes ? "given" : none);
  return text;
}

std::vector<std::string> optionDisagreements(const std::vector<std::string>& announcements) {
  std::vector<std::string> lines;
  if (announcements.empty()) return lines;
  auto items = [](const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      const size_t blank = line.find(' ');
      pairs.emplace_back(line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1));
    }
    return pairs;
  };
  const auto root = items(announcements[0]);
  for (size_t rank = 1; rank < announcements.size(); ++rank) {
    const auto other = items(announcements[rank]);
    const std::string process = "process " + std::to_string(rank);
    std::string differing;
    // Every process announces the same options in the same order.
    for (size_t i = 0; i < std::max(root.size(), other.size()); ++i) {
      const std::string name = i < root.size() ? root[i].first : other[i].first;
      const std::string mine = i < root.size() ? root[i].second : "(not announced)";
      const std::string theirs = i < other.size() ? other[i].second : "(not announced)";
      if (mine != theirs)
        differing += (differing.empty() ? "" : "; ") + name + " " + theirs + " on " + process + ", " + mine +
                     " on process 0";
    }
    if (differing.empty()) continue;
    lines.push_back(process + " was started with other options than process 0 (" + differing +
                    "); every process must run with the same options");
  }
  return lines;
}

std::string inputsAnnouncement(const std::string& directory, const std::vector<InputDigest>& inputs) {
  // A line end in the directory's name is shown as \n: the first line is the
  // directory's.
  std::string text;
  for (char c : directory) text += c == '\n' ? std::string("\\n") : std::string(1, c);
  text += '\n';
  for (const InputDigest& input : inputs) text += input.file + ' ' + (input.sha256.empty() ? "-" : input.sha256) + '\n';
  return text;
}

std::vector<std::string> inputDisagreements(const std::vector<std::string>& announcements) {
  std::vector<std::string> lines;
  if (announcements.empty()) return lines;
  const Announcement root = parse(announcements[0]);
  for (size_t rank = 1; rank < announcements.size(); ++rank) {
    const Announcement other = parse(announcements[rank]);
    std::string differing;
    auto note = [&](const std::string& file) { differing += (differing.empty() ? "" : ", ") + file; };
    for (const InputDigest& mine : root.inputs) {
      bool same = false;
      for (const InputDigest& theirs : other.inputs) same = same || theirs == mine;
      if (!same) note(mine.file);
    }
    for (const InputDigest& theirs : other.inputs) {
      bool known = false;
      for (const InputDigest& mine : root.inputs) known = known || mine.file == theirs.file;
      if (!known) note(theirs.file);
    }
    if (differing.empty()) continue;
    lines.push_back("process " + std::to_string(rank) + " read other inputs than process 0 (" + differing +
                    "): process 0 runs in " + root.directory + ", process " + std::to_string(rank) + " in " +
                    other.directory + "; every process must read the same files");
  }
  return lines;
}
