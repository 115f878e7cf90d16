#pragma once
// Watches the console of a run that reads nothing from it (--yes) for being
// closed. A terminal window's wrapper (script, as the front end uses it for
// the transcript) hands the window's hang-up on as the end of input on the
// terminal; without it the hang-up signal ends the process by itself. Input
// typed meanwhile is read and dropped: nothing else reads it.
#include <atomic>
#include <thread>

class ConsoleWatch {
 public:
  // Watches file descriptor `fd` (a terminal) until destroyed.
  explicit ConsoleWatch(int fd);
  ~ConsoleWatch();
  ConsoleWatch(const ConsoleWatch&) = delete;
  ConsoleWatch& operator=(const ConsoleWatch&) = delete;

  // Set once the console is closed; the run's workers look at it.
  const std::atomic<bool>& closed() const { return closed_; }

 private:
  std::atomic<bool> closed_{false};
  std::atomic<bool> ending_{false};
  std::thread thread_;
};
