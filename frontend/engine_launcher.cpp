/*
 * Finds the engine executable and starts it detached in a terminal window. findEngine looks in the
 * program's folder, then the working folder, then the given search path. consoleCommand turns the
 * engine and its arguments into a shell-quoted command line; it can wrap that line in script for a
 * transcript and in /bin/sh to keep the window open after a failure. terminalCommand puts the
 * first terminal it finds in front of that command, with the terminal's own options. start chains
 * these steps and returns any failure as a LaunchResult message.
 */
#include "engine_launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace veltaro {
namespace {

// Only a regular file with execute permission counts, so a directory with the engine's name is
// passed over.
bool isExecutableFile(const QString& path) {
  QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

}  // namespace

QString findEngine(const QString& programDirectory, const QString& workingDirectory, const QStringList& searchPath) {
  // The program's folder wins over the working folder, and both win over the search path.
  for (const QString& directory : {programDirectory, workingDirectory}) {
    if (directory.isEmpty()) continue;
    QString candidate = QDir(directory).absoluteFilePath(kEngineName);
    if (isExecutableFile(candidate)) return candidate;
  }
  // QStandardPaths::findExecutable searches the system PATH when given an empty list, so an empty
  // searchPath returns nothing here instead.
  if (searchPath.isEmpty()) return QString();
  return QStandardPaths::findExecutable(kEngineName, searchPath);
}

// Each embedded quote closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s', which sh reads back as the exact text.
QString shellQuoted(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList consoleCommand(const QString& engine, const EngineRun& run, const QString& script) {
  QStringList words{shellQuoted(engine)};
  for (const QString& argument : run.arguments) words << shellQuoted(argument);
  QString line = words.join(QLatin1Char(' '));
  if (!run.transcript.isEmpty() && !script.isEmpty()) {
    // -e: the engine's exit status is script's; -q: no notes on the console
    // (the transcript keeps its start and end lines with the status).
    line = QStringList{shellQuoted(script),  QStringLiteral("-q"), QStringLiteral("-e"),
                       QStringLiteral("-c"), shellQuoted(line),    shellQuoted(run.transcript)}
               .join(QLatin1Char(' '));
  }
  // With holdOnFailure, any nonzero status other than 143 prints a message with the status and
  // waits for Enter, so the output can still be read.
  if (!run.holdOnFailure) {
    // With no arguments and no transcript wrapping, the engine runs directly without a shell.
    if (line == shellQuoted(engine)) return {engine};
    // exec replaces the shell with the command, so the terminal's child is the engine itself (or
    // script).
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exec ") + line};
  }
  // 143 (SIGTERM) is the stop the operator asked for in the conditions
  // window: the console closes with the engine.
  return {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
          line + QStringLiteral(" || { status=$?; [ \"$status\" -eq 143 ] && exit 143; "
                                "printf '\\n%s (%d)\\n' '%1 が異常終了しました。Enter で閉じます' "
                                "\"$status\"; read line; }")
                     .arg(QLatin1String(kEngineName))};
}

std::optional<TerminalCommand> terminalCommand(const QString& engine,
                                               const std::function<QString(const QString&)>& find) {
  // The same search, with the bare engine as the whole command.
  return terminalCommand(QStringList{engine}, find);
}

std::optional<TerminalCommand> terminalCommand(const QStringList& command,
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
  // The order of this list sets the preference, because the first terminal found is used.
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
    // The command follows the terminal's options as the last arguments, after the flag that starts
    // the program to run.
    return TerminalCommand{path, (isXterm ? xterm : terminal.beforeEngine) + command};
  }
  return std::nullopt;
}

LaunchResult TerminalEngineLauncher::start(const QString& workingDirectory, const EngineRun& run) {
  // Empty entries are skipped, so an unset PATH gives an empty list and the path search is left
  // out.
  QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  QString engine = findEngine(QCoreApplication::applicationDirPath(), workingDirectory, path);
  if (engine.isEmpty()) {
    return {false, QStringLiteral(
                       "計算プログラム %1 が見つかりません（Veltaro と同じフォルダ、作業フォルダ、PATH を探しました）")
                       .arg(QLatin1String(kEngineName))};
  }
  // script is looked up only when a transcript is asked for. An empty script path makes
  // consoleCommand skip the wrapping.
  const QStringList console =
      consoleCommand(engine, run, run.transcript.isEmpty() ? QString() : QStandardPaths::findExecutable("script"));
  auto command = terminalCommand(console, [](const QString& name) { return QStandardPaths::findExecutable(name); });
  if (!command) {
    return {false,
            QStringLiteral("端末エミュレータ（x-terminal-emulator、xterm など）が見つからないため、%1 を起動できません")
                .arg(QLatin1String(kEngineName))};
  }
  // Success means only that the terminal process started; the engine's own exit status is not seen
  // here.
  if (!QProcess::startDetached(command->program, command->arguments, workingDirectory)) {
    return {false, QStringLiteral("%1 を起動できませんでした（%2）").arg(QLatin1String(kEngineName), command->program)};
  }
  return {true, QString()};
}

}  // namespace veltaro
