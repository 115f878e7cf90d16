// Morvek: one dose simulation run per start, in the current directory.
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>

#include "driver.h"
#include "mpi_group.h"
#include "options.h"
#include "parallel_mode.h"
#include "simulation.h"
#include "stop_signals.h"

int main(int argc, char** argv) {
  // A console whose reader has gone (a closed pipe) must not cost the
  // result: writes to it then fail quietly instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // A stop from outside ends the run with nothing written or replaced.
  stop_signals::install();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ParsedOptions parsed = parseOptions(arguments);
  if (!parsed.run) {
    (parsed.exitStatus == 0 ? std::cout : std::cerr) << parsed.text << std::flush;
    return parsed.exitStatus;
  }
  const RunOptions& options = parsed.options;
  try {
    auto run = std::make_unique<RunState>();
    std::istringstream noInput;  // --yes: every Enter wait finds the end of input
    EngineIo io{.in = options.yes ? noInput : std::cin,
                .out = std::cout,
                .err = std::cerr,
                .clock = localTimeOfDay,
                .directory = ".",
                .simulate = simulateHistories,
                .arguments = arguments,
                .inputIsTerminal = !options.yes && isatty(STDIN_FILENO) == 1};
    if (!options.parallel()) return runEngine(*run, io);

    ParallelSetup setup{options, arguments, isatty(STDOUT_FILENO) == 1};
    if (options.yes && isatty(STDIN_FILENO) == 1) setup.watchedConsole = STDIN_FILENO;
    if (!startedByMpirun()) return runParallelMode(*run, io, setup, ProcessGroup{});
    const MpiSession mpi(argc, argv);
    return runParallelMode(*run, io, setup, mpi.group());
  } catch (const std::exception& error) {
    std::cerr << "Morvek: " << error.what() << "; run stopped." << std::endl;
    return kExitInputFailure;
  }
}
