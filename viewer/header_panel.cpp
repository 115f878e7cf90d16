#include "header_panel.h"

#include <QStringDecoder>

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
