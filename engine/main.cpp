// Morvek: one dose simulation run per start, in the current directory.
#include <iostream>
#include <memory>

#include "driver.h"
#include "simulation.h"

int main() {
  auto run = std::make_unique<RunState>();
  EngineIo io{.in = std::cin, .out = std::cout, .err = std::cerr, .clock = localTimeOfDay, .directory = ".",
              .simulate = simulateHistories};
  return runEngine(*run, io);
}
