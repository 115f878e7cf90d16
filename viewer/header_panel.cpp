#include "header_panel.h"

#include <QStringDecoder>

#include "number_format.h"
#include "phantom_outline.h"

namespace {

QString format(double value, const char* pattern) { return QString::fromStdString(veltaro::formatNumber(value, pattern)); }

}  // namespace

QString spectrumText(const std::string& line) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(line.data(), qsizetype(line.size())));
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(line.data(), qsizetype(line.size()));
}

std::array<QString, 9> headerPanelLines(const ResultHeader& header) {
    const QString name = QString::fromUtf8(phantomOutline(header.phantomCode).name.data(),
                                           qsizetype(phantomOutline(header.phantomCode).name.size()));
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
