#include "engine_launcher.h"

#include <QDir>
#include <QFile>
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
};

QTEST_APPLESS_MAIN(EngineLauncherTest)
#include "engine_launcher_test.moc"
