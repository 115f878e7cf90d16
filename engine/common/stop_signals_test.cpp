#include "stop_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "test_fixtures.h"

namespace {

// In a child process: the handlers, a lock file, then `signal` raised
// inside or outside a set's writing; the files left say how far it got.
struct Ending {
  int signal;           // what ended the child, 0 when it exited
  bool pastTheSection;  // the writing section ran to its end
  bool pastTheRaise;    // the child went on after the signal
  bool lockLeft;
};

Ending raiseIn(const std::filesystem::path& dir, int signal, bool insideTheSection) {
  const std::filesystem::path lock = dir / ".test.dos3.lock";
  std::ofstream(lock) << "1\n";
  const pid_t child = fork();
  if (child == 0) {
    ::close(STDERR_FILENO);  // the line it says is not wanted here
    stop_signals::install();
    stop_signals::setLockFile(lock.c_str());
    {
      std::unique_ptr<stop_signals::WritingSet> section;
      if (insideTheSection) section = std::make_unique<stop_signals::WritingSet>();
      ::raise(signal);
      std::ofstream(dir / "past-raise");
      if (section) section->written();
    }
    std::ofstream(dir / "past-section");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFSIGNALED(status) ? WTERMSIG(status) : 0, std::filesystem::exists(dir / "past-section"),
          std::filesystem::exists(dir / "past-raise"), std::filesystem::exists(lock)};
}

// Outside a set's writing a stop signal ends the process at once; inside it
// the set is finished first (never some members replaced and others not).
// Either way the process ends by that signal and takes its lock file away.
TEST(StopSignals, EndAtOnceOrOnceTheSetIsWritten) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    for (bool inside : {false, true}) {
      fixtures::TempDir dir;
      const Ending ending = raiseIn(dir.path(), signal, inside);
      EXPECT_EQ(ending.signal, signal) << signal << (inside ? " inside" : " outside");
      EXPECT_EQ(ending.pastTheRaise, inside) << signal;
      EXPECT_FALSE(ending.pastTheSection) << signal << ": the signal is taken up when the section ends";
      EXPECT_FALSE(ending.lockLeft) << signal;
    }
  }
}

}  // namespace
