#include "console_watch.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

ConsoleWatch::ConsoleWatch(int fd) {
  thread_ = std::thread([this, fd] {
    char dropped[256];
    while (!ending_.load()) {
      pollfd watched{fd, POLLIN, 0};
      const int ready = poll(&watched, 1, 100);  // ms: how soon the watch ends with the run
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return;  // nothing to watch
      if (ready == 0) continue;
      if (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        closed_.store(true);
        return;
      }
      const ssize_t n = read(fd, dropped, sizeof dropped);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // the end of input on a terminal: the console is gone
        closed_.store(true);
        return;
      }
    }
  });
}

ConsoleWatch::~ConsoleWatch() {
  ending_.store(true);
  if (thread_.joinable()) thread_.join();
}
