#include "engine_launcher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;

namespace {

QString makeProgram(const QString& directory, const QString& name) {
  QDir().mkpath(directory);
  QString path = QDir(directory).filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("#!/bin/sh\n");
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class EngineLauncherTest : public QObject {
  Q_OBJECT

 private slots:
  void enginePlacesAreSearchedInOrder() {
    QTemporaryDir root;
    const QString program = root.filePath("program"), work = root.filePath("work"), path = root.filePath("path");
    QDir().mkpath(program);
    QDir().mkpath(work);
    QDir().mkpath(path);
    QCOMPARE(findEngine(program, work, {path}), QString());

    QString onPath = makeProgram(path, "Morvek");
    QCOMPARE(findEngine(program, work, {path}), onPath);
    QString inWork = makeProgram(work, "Morvek");
    QCOMPARE(findEngine(program, work, {path}), inWork);
    QString beside = makeProgram(program, "Morvek");
    QCOMPARE(findEngine(program, work, {path}), beside);
  }

  void aFileThatIsNotExecutableIsNoEngine() {
    QTemporaryDir root;
    QFile file(root.filePath("Morvek"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QDir().mkpath(root.filePath("Morvek.d"));
    QCOMPARE(findEngine(root.path(), root.path(), {}), QString());
  }

  void firstAvailableTerminalRunsTheEngine() {
    QStringList available;
    auto find = [&available](const QString& name) {
      return available.contains(name) ? QStringLiteral("/no/such/bin/") + name : QString();
    };
    QVERIFY(!terminalCommand("/w/Morvek", find));

    available = {"konsole", "xterm"};
    auto command = terminalCommand("/w/Morvek", find);
    QVERIFY(command);
    QCOMPARE(command->program, QString("/no/such/bin/xterm"));
    QCOMPARE(command->arguments.last(), QString("/w/Morvek"));
    QCOMPARE(command->arguments[command->arguments.size() - 2], QString("-e"));

    available << "x-terminal-emulator";
    command = terminalCommand("/w/Morvek", find);
    QCOMPARE(command->program, QString("/no/such/bin/x-terminal-emulator"));
    QCOMPARE(command->arguments, QStringList({"-e", "/w/Morvek"}));

    available = {"gnome-terminal"};
    command = terminalCommand("/w/Morvek", find);
    QCOMPARE(command->arguments, QStringList({"--", "/w/Morvek"}));
  }

  void defaultTerminalThatIsXtermGetsXtermSettings() {
    QTemporaryDir root;
    QString xterm = makeProgram(root.filePath("bin"), "lxterm");
    QVERIFY(QFile::link(xterm, root.filePath("x-terminal-emulator")));
    auto find = [&root](const QString& name) {
      return name == "x-terminal-emulator" ? root.filePath(name) : QString();
    };
    auto command = terminalCommand("/w/Morvek", find);
    QVERIFY(command);
    QCOMPARE(command->program, root.filePath("x-terminal-emulator"));
    QVERIFY(command->arguments.contains("-u8"));
    QCOMPARE(command->arguments.last(), QString("/w/Morvek"));
  }

  void consoleCommandRunsTheEngineAndKeepsItsTranscript_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<int>("status");  // the engine's exit status
    QTest::newRow("exact mode, no arguments") << QStringList{} << false << 0;
    QTest::newRow("fast mode") << QStringList{"--yes", "--threads", "0", "--target-uncertainty", "0.5"} << true << 0;
    // Whatever an argument holds reaches the engine as one argument.
    QTest::newRow("quotes and blanks") << QStringList{"it's", "a b", "$HOME", "\"q\""} << true << 0;
    QTest::newRow("failing engine, console held") << QStringList{"--yes"} << true << 3;
    QTest::newRow("failing engine, its own dialogue") << QStringList{} << false << 3;
    // Stopped from the conditions window (SIGTERM): the console closes at once.
    QTest::newRow("stopped engine, console not held") << QStringList{"--yes"} << true << 128 + 15;
    QTest::newRow("stopped engine, its own dialogue") << QStringList{} << false << 128 + 15;
  }

  void consoleCommandRunsTheEngineAndKeepsItsTranscript() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, hold);
    QFETCH(int, status);
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty()) QSKIP("util-linux script is not installed");
    QTemporaryDir root;
    // A stand-in engine in a directory with a blank and a quote in its name.
    const QString engine = makeProgram(root.filePath("the engine's dir"), "Morvek");
    QFile file(engine);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString ending =
        status > 128 ? QStringLiteral("kill -%1 $$").arg(status - 128) : QStringLiteral("exit %1").arg(status);
    file.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done; echo; %1\n").arg(ending).toUtf8());
    file.close();
    EngineRun run{arguments, "r 1.log", hold};
    const QStringList command = consoleCommand(engine, run, script);
    QProcess process;
    process.setWorkingDirectory(root.path());
    process.start(command[0], command.mid(1));
    process.closeWriteChannel();  // the held console's Enter: end of input
    QVERIFY(process.waitForFinished(30000));
    QString expected;
    for (const QString& argument : arguments) expected += "<" + argument + ">";
    const QString shown = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(shown.contains(expected), qPrintable(shown));
    const QString transcript = QString::fromUtf8(fileBytes(root.filePath("r 1.log")));
    QVERIFY2(transcript.contains(expected + "\r\n"), qPrintable(transcript));
    QCOMPARE(shown.contains(QString::fromUtf8("異常終了")), hold && status != 0 && status != 128 + 15);
    if (status == 128 + 15) QCOMPARE(process.exitCode(), status);
  }

  void consoleCommandWithoutScriptOrTranscriptIsTheEngineAlone_data() {
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QString>("script");
    QTest::newRow("no transcript wanted") << ""
                                          << "/usr/bin/script";
    QTest::newRow("no script program") << "r.log"
                                       << "";
  }

  void consoleCommandWithoutScriptOrTranscriptIsTheEngineAlone() {
    QFETCH(QString, transcript);
    QFETCH(QString, script);
    QCOMPARE(consoleCommand("/w/Morvek", {{}, transcript, false}, script), QStringList{"/w/Morvek"});
    QCOMPARE(consoleCommand("/w/Morvek", {{"--yes"}, transcript, false}, script),
             QStringList({"/bin/sh", "-c", "exec '/w/Morvek' '--yes'"}));
  }

  void terminalRunsTheWholeConsoleCommand() {
    auto find = [](const QString& name) { return name == "gnome-terminal" ? "/bin/" + name : QString(); };
    auto command = terminalCommand(QStringList{"/bin/sh", "-c", "x y"}, find);
    QVERIFY(command);
    QCOMPARE(command->arguments, QStringList({"--", "/bin/sh", "-c", "x y"}));
  }
};

QTEST_APPLESS_MAIN(EngineLauncherTest)
#include "engine_launcher_test.moc"
