#pragma once
// How the conditions window starts the engine: the console dialogue of the
// exact mode as it always was, or the fast mode (parallel, every core, the
// track-length estimator, no Enter waits), which stops at the history count
// or as soon as a target uncertainty is reached. The choice is remembered
// between sessions.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace veltaro {

enum class RunMode { Exact, Fast };
// What ends a fast run: the history count alone, or a target uncertainty
// with the history count as its ceiling.
enum class FastStop { HistoryCount, TargetUncertainty };

struct RunChoice {
  RunMode mode = RunMode::Exact;
  FastStop stop = FastStop::HistoryCount;
  QString targetText = QStringLiteral("1.0");  // per cent, as typed
  bool operator==(const RunChoice&) const = default;
};

// The target as a number: per cent, finite and above 0; nothing when the
// text is not such a number (no leading-number reading here: a typo in a
// stopping criterion must not silently become another one).
std::optional<double> targetPercent(const QString& text);

// The engine's arguments for a choice (the target already checked): none in
// the exact mode, which keeps its dialogue and its bare-name start.
QStringList engineArguments(const RunChoice& choice, double targetPercent);

// The fast mode's estimator (the engine's default, not passed) and how it has
// the engine find the in-air reference and the primary dose, as the engine's
// options name them.
inline constexpr const char* kFastEstimator = "track-length";
inline constexpr const char* kFastReference = "quadrature";
inline constexpr const char* kFastPrimary = "auto";

// The front end's own settings file (an INI file in the user's configuration
// place; QSettings::setPath moves it, as tests do).
std::unique_ptr<QSettings> frontEndSettings();

// Remembered choice, read leniently: anything unknown gives the default.
RunChoice loadRunChoice(QSettings& settings);
void saveRunChoice(QSettings& settings, const RunChoice& choice);

}  // namespace veltaro
