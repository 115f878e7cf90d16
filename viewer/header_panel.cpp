#include "header_panel.h"

#include <QFontMetrics>
#include <QStringDecoder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "number_format.h"
#include "phantom_outline.h"

namespace {

QString format(double value, const char* pattern) {
  return QString::fromStdString(veltaro::formatNumber(value, pattern));
}

// The engine keeps the first 30 bytes of the name, so a long UTF-8 name may
// end inside a character: the bytes of that unfinished character.
std::size_t unfinishedUtf8Tail(const std::string& line) {
  const std::size_t size = line.size();
  std::size_t continuation = 0;
  while (continuation < 3 && continuation < size &&
         (static_cast<unsigned char>(line[size - 1 - continuation]) & 0xC0) == 0x80)
    ++continuation;
  if (continuation == size) return 0;
  const unsigned char lead = static_cast<unsigned char>(line[size - 1 - continuation]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > continuation + 1 ? continuation + 1 : 0;
}

}  // namespace

QString spectrumText(const std::string& line) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const std::size_t kept = line.size() - unfinishedUtf8Tail(line);
  const QString text = utf8(QByteArrayView(line.data(), qsizetype(kept)));
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(line.data(), qsizetype(line.size()));
}

std::array<QString, 9> headerPanelLines(const ResultHeader& header) {
  return headerPanelLines(header, phantomOutline(header.phantomCode));
}

std::array<QString, 9> headerPanelLines(const ResultHeader& header, const PhantomOutline& phantom) {
  const QString name = QString::fromStdString(phantom.name);
  return {
      QStringLiteral("    Phantom"),
      QStringLiteral("     ") + name + QStringLiteral(" モデル"),
      QStringLiteral("    肺の密度 = ") + QString::fromStdString(veltaro::formatPlain(header.lungDensity)),
      QStringLiteral("    Spectrum data"),
      QStringLiteral("     ") + spectrumText(header.spectrumLine),
      QStringLiteral("    SAD = ") + format(header.focusDistance, "#0.0") + QStringLiteral(" cm"),
      QStringLiteral("    Field size at SAD"),
      format(header.beamWidthRotation, "     #0.0") + QStringLiteral(" × ") + format(header.beamWidthAxial, "#0.0") +
          QStringLiteral(" cm"),
      QStringLiteral("    History = ") + format(header.historyCount, "0.0E+00"),
  };
}

namespace {

const QString kNotRecorded = QStringLiteral("記録なし");

QString modeName(const std::string& mode) {
  if (mode == "exact") return QStringLiteral("従来（対話式）");
  if (mode == "parallel") return QStringLiteral("高速（並列）");
  return mode.empty() ? kNotRecorded : QString::fromStdString(mode);
}

QString estimatorName(const std::string& estimator) {
  if (estimator == "track-length") return QStringLiteral("トラック長推定");
  if (estimator == "analog") return QStringLiteral("アナログ推定");
  return QString::fromStdString(estimator);
}

}  // namespace

std::array<QString, 4> headerPanelRecordLines(const RecordContent& record) {
  const QString estimator =
      record.estimator.empty() ? QString() : QStringLiteral("、") + estimatorName(record.estimator);
  return {
      QStringLiteral("    計算方式 = ") + modeName(record.mode) + estimator,
      QStringLiteral("    乱数シード = ") + (record.seed              ? QString::number(*record.seed)
                                             : record.mode == "exact" ? QStringLiteral("なし（従来方式）")
                                                                      : kNotRecorded),
      QStringLiteral("    実行ヒストリー = ") +
          (record.historiesRun ? format(*record.historiesRun, "0.0E+00") : kNotRecorded),
      QStringLiteral("    計算時間 = ") +
          (record.wallSeconds ? QString::number(*record.wallSeconds, 'f', 1) + QStringLiteral(" 秒") : kNotRecorded),
  };
}

QString headerPanelProvenanceLine(const RecordContent& record) {
  const auto found = [&](const std::string& word, const char* defaultWord, const QString& defaultText) {
    if (word == "quadrature") return QStringLiteral("計算（求積）");
    if (word == defaultWord || record.mode == "exact") return defaultText;
    // A parallel record names only a computed part.
    if (word.empty() && record.mode == "parallel") return defaultText;
    return word.empty() ? kNotRecorded : QString::fromStdString(word);
  };
  return QStringLiteral("    空気カーマ基準 = ") + found(record.reference, "tally", QStringLiteral("集計")) +
         QStringLiteral("、一次線 = ") + found(record.primaryMethod, "histories", QStringLiteral("サンプリング"));
}

namespace {

// `line` cut into rows no wider than `width`, at word boundaries where it
// can be and anywhere else where it cannot (a Japanese name has no blanks);
// the rows after the first stand under the line's own leading blanks.
// Whether `text` drawn from the panel's left edge stays within `width`: its
// advance and its ink (a glyph may reach past its advance).
bool fitsWidth(const QFontMetrics& metrics, const QString& text, int width) {
  return metrics.horizontalAdvance(text) <= width && metrics.tightBoundingRect(text).right() < width;
}

QStringList wrapLine(const QString& line, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  if (fitsWidth(metrics, line, width)) return {line};
  qsizetype blanks = 0;
  while (blanks < line.size() && line[blanks] == QLatin1Char(' ')) ++blanks;
  const QString indent = line.left(blanks);
  const QString words = line.mid(blanks);
  // Laid out again a pixel narrower while kerning, rounding or ink past a
  // glyph's advance leave a row too wide, so that nothing is lost.
  for (int room = width - metrics.horizontalAdvance(indent); room > 0; --room) {
    QTextLayout layout(words, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList rows;
    bool fits = true;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
      row.setLineWidth(room);
      QString text = indent + words.mid(row.textStart(), row.textLength());
      while (text.size() > blanks && text.back() == QLatin1Char(' ')) text.chop(1);
      fits = fits && fitsWidth(metrics, text, width);
      rows << text;
    }
    layout.endLayout();
    if (fits) return rows;
  }
  return {metrics.elidedText(line, Qt::ElideRight, width)};
}

std::vector<QStringList> wrapLines(const QStringList& lines, const QFont& font, int width) {
  std::vector<QStringList> wrapped;
  for (const QString& line : lines) wrapped.push_back(wrapLine(line, font, width));
  return wrapped;
}

int rowCount(const std::vector<QStringList>& wrapped) {
  int rows = 0;
  for (const QStringList& line : wrapped) rows += int(line.size());
  return rows;
}

// How far the ink of `rows` reaches above and below the baseline, at least
// that of the face's own tall and deep characters.
std::pair<int, int> inkExtent(const std::vector<QStringList>& rows, const QFont& font) {
  const QFontMetrics metrics(font);
  const QRect sample = metrics.tightBoundingRect(QStringLiteral("漢Ｗ（）Wgjy|"));
  int above = -sample.top(), below = sample.bottom();
  for (const QStringList& line : rows)
    for (const QString& row : line) {
      const QRect ink = metrics.tightBoundingRect(row);
      above = std::max(above, -ink.top());
      below = std::max(below, ink.bottom());
    }
  return {above, below};
}

// The rows' spacing and where the first baseline lies, and the height they
// then take (a pixel clear above the first and below the last).
struct RowPlacing {
  int step, firstBaseline, height;
};
RowPlacing placeRows(const std::vector<QStringList>& wrapped, const QFont& font, int rows) {
  const auto [above, below] = inkExtent(wrapped, font);
  const int step = std::max(above + below + 1, int(std::ceil(1.2 * font.pixelSize())));
  return {step, 1 + above, 1 + above + (rows - 1) * step + below + 1};
}

}  // namespace

HeaderPanelText fitHeaderPanel(const QStringList& lines, const QFont& designed, const QSize& client) {
  HeaderPanelText text;
  QFont font = designed;
  if (font.pixelSize() < kHeaderPanelSmallestPixels) font.setPixelSize(kHeaderPanelSmallestPixels);
  std::vector<QStringList> wrapped = wrapLines(lines, font, client.width());
  while (font.pixelSize() > kHeaderPanelSmallestPixels &&
         placeRows(wrapped, font, rowCount(wrapped)).height > client.height()) {
    font.setPixelSize(font.pixelSize() - 1);
    wrapped = wrapLines(lines, font, client.width());
  }
  const QFontMetrics metrics(font);
  int room = rowCount(wrapped);
  while (room > 1 && placeRows(wrapped, font, room).height > client.height()) --room;
  // Still too many rows at the smallest face: the line wrapped most gives
  // up rows, its last one ending in "…", until they fit.
  std::vector<qsizetype> kept;
  for (const QStringList& line : wrapped) kept.push_back(line.size());
  int rows = rowCount(wrapped);
  while (rows > room) {
    const auto longest = std::max_element(kept.begin(), kept.end());
    if (*longest <= 1) break;
    --*longest;
    --rows;
  }
  for (std::size_t n = 0; n < wrapped.size(); ++n) {
    QStringList& line = wrapped[n];
    if (kept[n] == line.size()) continue;
    QString rest;
    for (qsizetype k = kept[n] - 1; k < line.size(); ++k) {
      const QString row = rest.isEmpty() ? line[k] : line[k].trimmed();
      // Rows of Latin words were cut at a blank.
      if (!rest.isEmpty() && !row.isEmpty() && rest.back().unicode() < 0x3000 && row.front().unicode() < 0x3000)
        rest += QLatin1Char(' ');
      rest += row;
    }
    line = line.mid(0, kept[n] - 1);
    QString shortened = metrics.elidedText(rest, Qt::ElideRight, client.width());
    for (int room = client.width() - 1; room > 0 && !fitsWidth(metrics, shortened, client.width()); --room)
      shortened = metrics.elidedText(rest, Qt::ElideRight, room);
    line << shortened;
    text.shortened = true;
  }
  // More designed lines than rows (a panel far smaller than designed): the
  // last ones are left out rather than drawn over the edge.
  text.font = font;
  for (const QStringList& line : wrapped) text.lines << line;
  while (int(text.lines.size()) > room) {
    text.lines.removeLast();
    text.shortened = true;
  }
  const RowPlacing placing = placeRows(wrapped, font, int(text.lines.size()));
  text.rowStep = placing.step;
  text.firstBaseline = placing.firstBaseline;
  return text;
}
