#pragma once
// The run record NAME.run.json as the report uses it: its content is read by
// the result set check (RecordContent, result_set_check.h), which also
// decides whether the record belongs to a result at all; here the strict
// reading of a record's text and the check of its region table against the
// result file.
#include <cstdint>
#include <optional>
#include <string>

#include "regions.h"
#include "result_set_check.h"

// Reads a record's text. Throws std::runtime_error with a short phrase when
// it is not JSON, or its region table is not complete and well formed
// (every region once, finite numbers).
RecordContent parseRunRecord(const std::string& text);

// Where a recorded region table disagrees with one computed from the result
// file: "" when every figure agrees within what the result file's three
// significant digits allow (half a unit of the last digit of every cell is
// at most 0.5 % of its value, so of a mean as well), otherwise the first
// figure that does not, e.g. "centre total 0.5 against 0.123", or a region
// the phantom has that the record lacks. A recorded region the phantom does
// not have (an older engine's row of 0) is not compared.
std::string regionTableDisagreement(const RegionTable& recorded, const RegionTable& computed);
