#include "run_choice.h"

#include <QLocale>
#include <QSettings>
#include <cmath>

namespace veltaro {
namespace {

const QString kMode = QStringLiteral("run/mode");
const QString kStop = QStringLiteral("run/stop");
const QString kTarget = QStringLiteral("run/targetPercent");

}  // namespace

std::unique_ptr<QSettings> frontEndSettings() {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veltaro"),
                                     QStringLiteral("Veltaro"));
}

std::optional<double> targetPercent(const QString& text) {
  bool ok = false;
  const double value = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

QStringList engineArguments(const RunChoice& choice, double target) {
  if (choice.mode == RunMode::Exact) return {};
  // --threads 0: one thread per core; the parallel mode's default estimator
  // is the track-length one. The in-air reference and, where the beam allows
  // it, the primary dose are computed rather than sampled: they carry no
  // noise, so the same uncertainty takes fewer histories.
  QStringList arguments = {QStringLiteral("--yes"),       QStringLiteral("--threads"),
                           QStringLiteral("0"),           QStringLiteral("--reference"),
                           QLatin1String(kFastReference), QStringLiteral("--primary"),
                           QLatin1String(kFastPrimary)};
  if (choice.stop == FastStop::TargetUncertainty)
    arguments << QStringLiteral("--target-uncertainty") << QLocale::c().toString(target, 'g', 15);
  return arguments;
}

RunChoice loadRunChoice(QSettings& settings) {
  RunChoice choice;
  if (settings.value(kMode).toString() == QLatin1String("fast")) choice.mode = RunMode::Fast;
  if (settings.value(kStop).toString() == QLatin1String("target")) choice.stop = FastStop::TargetUncertainty;
  const QString target = settings.value(kTarget).toString();
  if (targetPercent(target)) choice.targetText = target;
  return choice;
}

void saveRunChoice(QSettings& settings, const RunChoice& choice) {
  settings.setValue(kMode, choice.mode == RunMode::Fast ? QStringLiteral("fast") : QStringLiteral("exact"));
  settings.setValue(kStop,
                    choice.stop == FastStop::TargetUncertainty ? QStringLiteral("target") : QStringLiteral("count"));
  settings.setValue(kTarget, choice.targetText);
}

}  // namespace veltaro
