#include "organ_table.h"

#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>
#include <type_traits>

#include "input_error.h"

namespace {

constexpr int kValueDigits = 6;
constexpr int kSdDigits = 3;
constexpr size_t kFields = 7;
constexpr const char* kColumns[kFields] = {
    "id", "organ", "mass_g", "ev_per_history", "ev_per_history_sd", "percent_air_kerma", "percent_air_kerma_sd"};

std::string number(double value, int digits) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr);
}

std::string quotedIfNeeded(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The numbers of a row in column order (columns 2..6).
std::array<double, 5> numbersOf(const OrganRow& row) {
  return {row.massG, row.evPerHistory, row.evPerHistorySd, row.percentAirKerma, row.percentAirKermaSd};
}

// What is wrong with the number of column `column`, or "".
std::string numberProblem(size_t column, double value) {
  if (!std::isfinite(value)) return std::string(kColumns[column]) + " is not a finite number";
  const bool mayBeNegative = column == 3 || column == 5;
  if (!mayBeNegative && value < 0) return std::string(kColumns[column]) + " is negative";
  return "";
}

// One record of the table: its fields and the line it starts on.
struct Record {
  std::vector<std::string> fields;
  int line = 0;
};

class CsvReader {
 public:
  CsvReader(const std::string& name, std::string_view text) : name_(name), text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
  }

  // The next record, or false at the end of the text.
  bool next(Record& record) {
    if (position_ >= text_.size()) return false;
    record.fields.assign(1, "");
    record.line = line_;
    while (position_ < text_.size()) {
      const char c = text_[position_];
      std::string& field = record.fields.back();
      if (c == '"' && field.empty() && !quotedField_) {
        readQuoted(field, record.line);
        quotedField_ = true;
        if (!atFieldEnd()) throw InputError(name_, line_, "text follows the closing quote of a field");
        continue;
      }
      ++position_;
      if (c == ',') {
        record.fields.emplace_back();
        quotedField_ = false;
      } else if (c == '\n') {
        ++line_;
        break;
      } else if (c == '\r' && (position_ == text_.size() || text_[position_] == '\n')) {
        continue;  // the CR of a CR LF line end
      } else if (c == '"') {
        throw InputError(name_, line_, "a quote inside a field that does not begin with one");
      } else {
        field += c;
      }
    }
    quotedField_ = false;
    return true;
  }

 private:
  // Whether a field ends here: a comma, a line end or the end of the text.
  bool atFieldEnd() const {
    const size_t p = position_;
    return p == text_.size() || text_[p] == ',' || text_[p] == '\n' ||
           (text_[p] == '\r' && (p + 1 == text_.size() || text_[p + 1] == '\n'));
  }

  // A field from its opening quote past its closing one, "" standing for ".
  void readQuoted(std::string& field, int recordLine) {
    ++position_;
    while (true) {
      if (position_ >= text_.size()) throw InputError(name_, recordLine, "a quoted field is not closed");
      const char c = text_[position_++];
      if (c == '"') {
        if (position_ < text_.size() && text_[position_] == '"') {
          ++position_;
        } else {
          return;
        }
      }
      if (c == '\n') ++line_;
      field += c;
    }
  }

  const std::string& name_;
  std::string_view text_;
  size_t position_ = 0;
  int line_ = 1;
  bool quotedField_ = false;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <typename Number>
Number numberField(const std::string& name, const Record& record, size_t column) {
  const std::string_view text = trimmed(record.fields[column]);
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw InputError(name, record.line,
                     std::string(kColumns[column]) + ": \"" + std::string(text.substr(0, 40)) + "\" is not " +
                         (std::is_integral_v<Number> ? "a whole number" : "a number"));
  return value;
}

}  // namespace

std::string organTableCsv(const std::vector<OrganRow>& rows) {
  std::string out(kOrganTableHeader);
  out += '\n';
  std::set<int> ids;
  for (const OrganRow& row : rows) {
    if (!ids.insert(row.id).second)
      throw std::invalid_argument("organ table: the id " + std::to_string(row.id) + " is given twice");
    const auto numbers = numbersOf(row);
    for (size_t n = 0; n < numbers.size(); ++n)
      if (const std::string problem = numberProblem(n + 2, numbers[n]); !problem.empty())
        throw std::invalid_argument("organ table: " + row.organ + ": " + problem);
    out += std::to_string(row.id) + "," + quotedIfNeeded(row.organ);
    for (size_t n = 0; n < numbers.size(); ++n) {
      const bool sd = n == 2 || n == 4;
      out += "," + number(numbers[n], sd ? kSdDigits : kValueDigits);
    }
    out += '\n';
  }
  return out;
}

std::vector<OrganRow> parseOrganTableCsv(const std::string& name, std::string_view text) {
  CsvReader reader(name, text);
  Record record;
  if (!reader.next(record)) throw InputError(name, 0, "the table is empty; it must begin with its header line");
  std::string header;
  for (size_t f = 0; f < record.fields.size(); ++f) header += (f > 0 ? "," : "") + record.fields[f];
  if (header != kOrganTableHeader || record.fields.size() != kFields)
    throw InputError(name, 1, "the first line must be the header " + std::string(kOrganTableHeader));

  std::vector<OrganRow> rows;
  std::set<int> ids;
  while (reader.next(record)) {
    if (record.fields.size() == 1 && record.fields[0].empty()) continue;  // a blank line
    if (record.fields.size() != kFields)
      throw InputError(name, record.line,
                       "a row must hold 7 fields (" + std::string(kOrganTableHeader) + "), not " +
                           std::to_string(record.fields.size()));
    OrganRow row;
    row.id = numberField<int>(name, record, 0);
    row.organ = record.fields[1];
    double* numbers[] = {&row.massG, &row.evPerHistory, &row.evPerHistorySd, &row.percentAirKerma,
                         &row.percentAirKermaSd};
    for (size_t n = 0; n < 5; ++n) {
      *numbers[n] = numberField<double>(name, record, n + 2);
      if (const std::string problem = numberProblem(n + 2, *numbers[n]); !problem.empty())
        throw InputError(name, record.line, problem);
    }
    if (!ids.insert(row.id).second)
      throw InputError(name, record.line, "the id " + std::to_string(row.id) + " is given twice");
    rows.push_back(std::move(row));
  }
  return rows;
}
