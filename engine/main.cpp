// Morvek: one dose simulation run per start, in the current directory.
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>

#include "driver.h"
#include "simulation.h"

int main() {
  // A console whose reader has gone (a closed pipe) must not cost the
  // result: writes to it then fail quietly instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    auto run = std::make_unique<RunState>();
    EngineIo io{.in = std::cin, .out = std::cout, .err = std::cerr, .clock = localTimeOfDay, .directory = ".",
                .simulate = simulateHistories};
    return runEngine(*run, io);
  } catch (const std::exception& error) {
    std::cerr << "Morvek: " << error.what() << "; run stopped." << std::endl;
    return kExitInputFailure;
  }
}
