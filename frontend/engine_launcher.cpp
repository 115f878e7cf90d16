#include "engine_launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace veltaro {
namespace {

bool isExecutableFile(const QString& path) {
  QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

}  // namespace

QString findEngine(const QString& programDirectory, const QString& workingDirectory, const QStringList& searchPath) {
  for (const QString& directory : {programDirectory, workingDirectory}) {
    if (directory.isEmpty()) continue;
    QString candidate = QDir(directory).absoluteFilePath(kEngineName);
    if (isExecutableFile(candidate)) return candidate;
  }
  if (searchPath.isEmpty()) return QString();
  return QStandardPaths::findExecutable(kEngineName, searchPath);
}

std::optional<TerminalCommand> terminalCommand(const QString& engine,
                                               const std::function<QString(const QString&)>& find) {
  struct Terminal {
    const char* name;
    QStringList beforeEngine;
  };
  // xterm gets a fixed face for Latin text, a Japanese face for double-width
  // characters and UTF-8, which the engine's console needs; the others follow
  // the desktop's settings.
  const QStringList xterm = {"-u8", "-fa", "Liberation Mono", "-fd",       "Noto Sans Mono CJK JP",
                             "-fs", "11",  "-title",          kEngineName, "-e"};
  const Terminal terminals[] = {
      {"x-terminal-emulator", {"-e"}}, {"xterm", xterm},
      {"gnome-terminal", {"--"}},      {"konsole", {"-e"}},
      {"xfce4-terminal", {"-x"}},      {"mate-terminal", {"-x"}},
      {"lxterminal", {"-e"}},          {"qterminal", {"-e"}},
      {"terminator", {"-x"}},          {"kitty", {}},
      {"alacritty", {"-e"}},
  };
  for (const Terminal& terminal : terminals) {
    QString path = find(QString::fromLatin1(terminal.name));
    if (path.isEmpty()) continue;
    // The desktop's default terminal is often xterm itself or a wrapper of it.
    const QString target = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
    const bool isXterm = QStringList{"xterm", "lxterm", "uxterm"}.contains(target);
    return TerminalCommand{path, (isXterm ? xterm : terminal.beforeEngine) + QStringList{engine}};
  }
  return std::nullopt;
}

LaunchResult TerminalEngineLauncher::start(const QString& workingDirectory) {
  QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  QString engine = findEngine(QCoreApplication::applicationDirPath(), workingDirectory, path);
  if (engine.isEmpty()) {
    return {false, QStringLiteral(
                       "計算プログラム %1 が見つかりません（Veltaro と同じフォルダ、作業フォルダ、PATH を探しました）")
                       .arg(QLatin1String(kEngineName))};
  }
  auto command = terminalCommand(engine, [](const QString& name) { return QStandardPaths::findExecutable(name); });
  if (!command) {
    return {false,
            QStringLiteral("端末エミュレータ（x-terminal-emulator、xterm など）が見つからないため、%1 を起動できません")
                .arg(QLatin1String(kEngineName))};
  }
  if (!QProcess::startDetached(command->program, command->arguments, workingDirectory)) {
    return {false, QStringLiteral("%1 を起動できませんでした（%2）").arg(QLatin1String(kEngineName), command->program)};
  }
  return {true, QString()};
}

}  // namespace veltaro
