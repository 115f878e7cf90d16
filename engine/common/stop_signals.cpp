#include "stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace stop_signals {
namespace {

// What the process has done with its result set so far.
enum State : int { kNothingWritten = 0, kWriting = 1, kWritten = 2 };

std::atomic<int> state{kNothingWritten};
std::atomic<int> pendingSignal{0};  // a signal that came while the set was being written
char lockFile[4096] = {};
std::atomic<bool> lockFileSet{false};

void say(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

const char* signalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "a signal";
  }
}

// Only async-signal-safe calls from here on: it runs in the handler.
[[noreturn]] void endBy(int signal) {
  say("\nMorvek: ended by ");
  say(signalName(signal));
  say(state.load() == kWritten ? " after the result set was written.\n"
                               : "; the run was stopped, nothing is written or replaced.\n");
  if (lockFileSet.load()) ::unlink(lockFile);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the signal's default action ends the process
}

void onSignal(int signal) {
  if (state.load() == kWriting) {
    pendingSignal.store(signal);
    // The section may have ended between the two looks; then nobody else
    // will take the signal up.
    if (state.load() == kWriting) return;
  }
  endBy(signal);
}

}  // namespace

void install() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

void setLockFile(const char* path) {
  lockFileSet.store(false);
  if (path == nullptr || std::strlen(path) >= sizeof lockFile) return;
  std::memcpy(lockFile, path, std::strlen(path) + 1);
  lockFileSet.store(true);
}

WritingSet::WritingSet() { state.store(kWriting); }

void WritingSet::written() { state.store(kWritten); }

WritingSet::~WritingSet() {
  int expected = kWriting;
  state.compare_exchange_strong(expected, kNothingWritten);
  if (const int signal = pendingSignal.exchange(0); signal != 0) endBy(signal);
}

}  // namespace stop_signals
