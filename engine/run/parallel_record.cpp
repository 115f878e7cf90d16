#include "parallel_record.h"

#include "batch_tally.h"
#include "file_digest.h"
#include "result_file.h"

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
