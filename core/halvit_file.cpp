/*
 * Reads the spectrum table after dropping a UTF-8 byte-order mark. The first line is kept whole as
 * the comment, and FieldReader splits the rest into fields at commas and line ends alike. Parser
 * turns each field into a number through fieldNumber, or records a Japanese message that names the
 * missing or bad value and its line. parseSpectrum fills a copy of the data in the layout's fixed
 * order and copies it back only when every check passes. readSpectrumFile adds a size limit, and
 * the startsAsSpectrum pair only tests whether the first field is a number.
 */
#include "halvit_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>

namespace veltaro {
namespace {

constexpr std::uintmax_t kMaxFileBytes = 64u << 20;  // a real file is ~100 kB

std::string_view dropByteOrderMark(std::string_view content) {
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  return content;
}

// Splits the text after the comment line into fields.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}

  struct Field {
    std::string_view text;
    int line = 0;  // 1-based line number in the whole file
  };

  std::optional<Field> next() {
    // Blanks, tabs and line ends before a field carry nothing: this skips empty
    // lines and the line end after a trailing comma.
    while (pos_ < text_.size() && isSpaceOrLineEnd(text_[pos_])) advance();
    if (pos_ >= text_.size()) return std::nullopt;
    Field field;
    field.line = line_;
    // A quoted field runs to the next quote, so it may hold commas and line ends; a doubled quote
    // is not an escape. Without a closing quote, the rest of the text is the field.
    if (text_[pos_] == '"') {
      size_t start = ++pos_;
      size_t close = text_.find('"', start);
      if (close == std::string_view::npos) close = text_.size();
      field.text = text_.substr(start, close - start);
      for (size_t i = start; i < close; ++i) {
        if (text_[i] == '\n') ++line_;
      }
      pos_ = close < text_.size() ? close + 1 : close;
      // Whatever follows the closing quote up to the separator is dropped.
      while (pos_ < text_.size() && text_[pos_] != ',' && !isLineEnd(text_[pos_])) ++pos_;
    } else {
      size_t start = pos_;
      while (pos_ < text_.size() && text_[pos_] != ',' && !isLineEnd(text_[pos_])) ++pos_;
      // Trailing blanks stay in the field until trim. Two commas in a row give an empty field,
      // which fieldNumber reads as 0; empty lines give no field at all.
      field.text = text_.substr(start, pos_ - start);
    }
    if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    return field;
  }

 private:
  static bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
  static bool isSpaceOrLineEnd(char c) { return c == ' ' || c == '\t' || isLineEnd(c); }
  void advance() {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
  // Starts at 2 because the text begins after the comment line. Only '\n' advances it.
  int line_ = 2;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole field as a number: ordinary decimal notation, optional sign and
// exponent; an empty field counts as 0. Anything else is not a number.
std::optional<double> fieldNumber(std::string_view field) {
  std::string text(trim(field));
  if (text.empty()) return 0.0;
  // The leading '+' is removed because std::from_chars refuses one. A lone "+", "++" or "+-" is
  // refused here.
  if (text.front() == '+') {
    text.erase(0, 1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  // Only decimal notation: no "inf", "nan" or hexadecimal forms.
  if (text.find_first_not_of("0123456789.eEdD+-") != std::string::npos) return std::nullopt;
  // A D or d exponent letter becomes E, so "2d-1" reads as 0.2.
  std::replace(text.begin(), text.end(), 'D', 'E');
  std::replace(text.begin(), text.end(), 'd', 'e');
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "1cm", "1.2.3" and a dangling "1e" are refused. A value
  // beyond double's range gives an error code and is refused too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

class Parser {
 public:
  explicit Parser(std::string_view fields) : reader_(fields) {}

  // Reads one number; `what` names it in a refusal.
  bool number(double& value, const std::string& what) {
    auto field = reader_.next();
    if (!field) {
      problem_ = "ファイルが途中で終わっています（" + what + " がありません）";
      return false;
    }
    auto parsed = fieldNumber(field->text);
    if (!parsed) {
      // Quotes at most the first 40 bytes of the field, so a long run of text stays short in the
      // message.
      problem_ = std::to_string(field->line) + " 行目、" + what + " の所に数値でない「" +
                 std::string(field->text.substr(0, 40)) + "」があります";
      return false;
    }
    value = *parsed;
    return true;
  }

  // Consumes one field of any content, such as the heading before each group.
  bool skip(const std::string& what) {
    if (reader_.next()) return true;
    problem_ = "ファイルが途中で終わっています（" + what + " がありません）";
    return false;
  }

  const std::string& problem() const { return problem_; }
  void fail(std::string text) { problem_ = std::move(text); }

 private:
  FieldReader reader_;
  std::string problem_;
};

std::string direction(int i) { return "方向 " + std::to_string(i); }

}  // namespace

std::string firstLine(std::string_view content) {
  content = dropByteOrderMark(content);
  size_t end = content.find_first_of("\r\n");
  return std::string(content.substr(0, end));
}

SpectrumProblem parseSpectrum(std::string_view content, SpectrumData& data) {
  content = dropByteOrderMark(content);
  size_t lineEnd = content.find('\n');
  // Only '\n' ends the comment line here, so a file without one has no fields and is refused for
  // lacking N.
  std::string_view fields = lineEnd == std::string_view::npos ? std::string_view() : content.substr(lineEnd + 1);
  // Working on a copy leaves data untouched on any refusal, and leaves directions beyond N as they
  // were.
  SpectrumData next = data;
  next.CommentLine = firstLine(content);
  Parser in(fields);

  double n = 0;
  if (!in.number(n, "方向の数 N")) return {in.problem()};
  // The range test runs before the cast, so static_cast<int> only ever sees values from 0 to 25.
  // For example, 1.5 casts to 1, which is unequal, so it is refused.
  if (n < 0 || n > kMaxDirections - 1 || n != static_cast<int>(n)) {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    return {"方向の数 N = " + std::string(buffer, end) + " は 0～25 の整数でなければなりません"};
  }
  const int last = static_cast<int>(n);
  next.LastDirection = last;
  if (!in.skip("距離の見出し")) return {in.problem()};
  for (int i = 0; i <= last; ++i) {
    if (!in.number(next.Distance[i], direction(i) + " の距離")) return {in.problem()};
  }
  if (!in.skip("2 番目の値の見出し")) return {in.problem()};
  for (int i = 0; i <= last; ++i) {
    if (!in.number(next.SecondValue[i], direction(i) + " の 2 番目の値")) return {in.problem()};
  }
  if (!in.skip("透過長の見出し")) return {in.problem()};
  for (int i = 0; i <= last; ++i) {
    if (!in.number(next.AlThickness[i], direction(i) + " の透過長")) return {in.problem()};
  }
  for (int j = 1; j <= kEnergyBins; ++j) {
    double energy = 0;
    std::string row = "エネルギー行 " + std::to_string(j);
    // The energy must still be a number even though it is discarded; fluences fill bins 1..300 in
    // file order.
    if (!in.number(energy, row + " のエネルギー")) return {in.problem()};
    for (int i = 0; i <= last; ++i) {
      if (!in.number(next.Fluence[i][j], row + "、" + direction(i) + " のフルエンス")) return {in.problem()};
    }
  }
  next.CentreMax = 0;
  for (int j = 1; j <= kEnergyBins; ++j) next.CentreMax = std::max(next.CentreMax, next.Fluence[0][j]);
  // The negated test also refuses a centre spectrum whose fluences are all 0 or negative.
  if (!(next.CentreMax > 0)) return {"中心方向（方向 0）のスペクトルの最大値が 0 です"};
  data = std::move(next);
  return {};
}

namespace {

bool readWhole(const std::filesystem::path& path, std::string& content, std::string& problem) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // file_size fails for a missing path or a directory, so neither is opened.
  if (ec) {
    problem = "ファイルを開けません";
    return false;
  }
  if (size > kMaxFileBytes) {
    problem = "ファイルが大きすぎます（スペクトルファイルではありません）";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    problem = "ファイルを開けません";
    return false;
  }
  content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // Reaching the end sets eof and fail; only bad means a read error.
  if (file.bad()) {
    problem = "ファイルを読めません";
    return false;
  }
  return true;
}

}  // namespace

SpectrumProblem readSpectrumFile(const std::filesystem::path& path, SpectrumData& data) {
  std::string content;
  std::string problem;
  if (!readWhole(path, content, problem)) return {problem};
  return parseSpectrum(content, data);
}

bool readFirstLine(const std::filesystem::path& path, std::string& line) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text;
  std::getline(file, text);
  // An empty file sets fail but not bad, so it yields true with an empty line.
  if (file.bad()) return false;
  line = firstLine(text);
  return true;
}

bool startsAsSpectrum(std::string_view content) {
  content = dropByteOrderMark(content);
  const size_t lineEnd = content.find('\n');
  if (lineEnd == std::string_view::npos) return false;
  Parser in(content.substr(lineEnd + 1));
  double directions = 0;
  return in.number(directions, "");
}

bool fileStartsAsSpectrum(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string head(4096, '\0');
  file.read(head.data(), std::streamsize(head.size()));
  head.resize(std::size_t(file.gcount()));
  // A field cut by the end of what was read is still a number's start.
  const size_t lastBreak = head.find_last_of(",\n");
  // Only when the 4 KiB buffer was filled, the text is cut after the last comma or line end. This
  // stops a number split by the cut, such as "1.2e", from being judged not a number.
  if (file.gcount() == 4096 && lastBreak != std::string::npos) head.resize(lastBreak + 1);
  return startsAsSpectrum(head);
}

}  // namespace veltaro
