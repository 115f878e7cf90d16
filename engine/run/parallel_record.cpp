#include "parallel_record.h"

#include "batch_tally.h"
#include "result_file.h"

RunRecord parallelRunRecord(const ParallelRunFacts& facts, const RegionTable& regions) {
  RunRecord record;
  record.options = facts.options;
  record.arguments = facts.arguments;
  record.conditions = facts.conditions;
  record.threads = facts.threads;
  record.processes = facts.processes;
  record.batches = facts.batches;
  record.historiesRequested = facts.conditions.historyCount;
  record.historiesRun = facts.historiesRun;
  record.start = isoTime(facts.startedAt);
  record.finish = isoTime(facts.finishedAt);
  record.wallSeconds = facts.wallSeconds;
  record.cpuSeconds = facts.cpuSeconds;
  record.inputs = facts.inputs;
  record.regions = regions;
  record.target = facts.target;
  record.referenceRelativeError = facts.referenceRelativeError;
  record.primaryRelativeError = facts.primaryRelativeError;
  record.primaryFanNodes = facts.primaryFanNodes;
  record.primaryComputed = facts.primaryComputed;
  record.airKermaPerHistory = facts.airKermaPerHistory;
  record.phantomAsymmetry = facts.phantomAsymmetry;
  return record;
}

std::vector<SetFile> parallelResultSet(const ResultSetNames& names, const RunConditions& conditions,
                                       const ParallelEstimate& estimate, RunRecord record) {
  std::vector<SetFile> files(4);
  files[0].name = names.uncertainty;
  formatResultFile(files[0].bytes, conditions, *estimate.uncertainty);
  files[1].name = names.totalUncertainty;
  formatTotalUncertaintyFile(files[1].bytes, conditions, estimate.totalUncertainty.data());
  files[2].name = names.result;
  formatResultFile(files[2].bytes, conditions, *estimate.dose);
  record.files = {{"result", names.result, sha256OfBytes(files[2].bytes)},
                  {"sd", names.uncertainty, sha256OfBytes(files[0].bytes)},
                  {"sd_total", names.totalUncertainty, sha256OfBytes(files[1].bytes)}};
  files[3] = {names.record, formatRunRecord(record)};
  return files;
}
