// veltaro-validate: runs a published reference case with the engine's
// parallel mode and prints its figures (see validate_case.h).
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "dose_file_check.h"
#include "input_error.h"
#include "result_layout.h"
#include "validate_case.h"
#include "voxel_cases.h"

namespace fs = std::filesystem;

namespace {

int refuse(const std::string& message) {
  std::fprintf(stderr, "veltaro-validate: %s\n", message.c_str());
  return 1;
}

// A termination signal (SIGTERM, SIGINT, SIGHUP) received, and the process
// group of the engine while it runs: the signal is passed on to it, so that
// the engine ends with this tool instead of running on to the end.
volatile sig_atomic_t stopSignal = 0;
volatile pid_t engineGroup = 0;

void onStopSignal(int signal) {
  stopSignal = signal;
  const pid_t group = engineGroup;
  if (group > 0) kill(-group, signal);
}

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

// Runs `program` with `arguments` in `directory`, its output on ours, in a
// process group of its own; its exit status, once it has ended.
int runIn(const fs::path& directory, const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string name = program.string();
  argv.push_back(name.data());
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  // The signals are held from before the fork until the child's group is
  // known, so none falls between the two.
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, signal);
  sigprocmask(SIG_BLOCK, &stops, &previous);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return -1;
  }
  if (child == 0) {
    setpgid(0, 0);
    // Should this tool end without a chance to pass a signal on (SIGKILL),
    // the engine is sent SIGTERM all the same.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(126);
    struct sigaction restore {};
    restore.sa_handler = SIG_DFL;
    sigemptyset(&restore.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &restore, nullptr);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (chdir(directory.c_str()) != 0) _exit(127);
    execv(name.c_str(), argv.data());
    _exit(127);
  }
  setpgid(child, child);
  engineGroup = child;
  // A signal that came before the engine started ends it at once.
  if (stopSignal != 0) kill(-child, stopSignal);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  engineGroup = 0;
  if (waited < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The engine's files of an interrupted run: its result set and the
// temporaries it writes them through (".NAME....partPID").
void removeInterruptedRun(const fs::path& work) {
  std::error_code error;
  for (const char* member : {"tg195.dos3", "tg195.sd3", "tg195.sdt3", "tg195.run.json"}) fs::remove(work / member, error);
  for (fs::directory_iterator entry(work, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.starts_with(".tg195.") && name.find(".part") != std::string::npos) fs::remove(entry->path(), error);
  }
}

// Whether two paths name the same existing file (device and inode), whatever
// their names, links or symbolic links.
bool sameFile(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The command line, as given.
struct Request {
  std::string caseName, spectrum, stem, seedText = "1", field = "rectangle";
  double energy = 0, collimation = 0, histories = 5e7;
  int threads = 0;
  bool energyGiven = false, spectrumGiven = false;
};

// Reads the command line into `request`; an exit status when the tool ends
// here (help asked for, or a line it cannot read).
std::optional<int> readCommandLine(int argc, char** argv, Request& request) {
  CLI::App cli{
      "Runs the computed-tomography reference case (a 32 cm PMMA cylinder, focus 60 cm from the axis, "
      "36 projections) with Morvek's parallel mode and gives the energy deposited per photon in the "
      "centre and periphery volumes, with its 1-sigma uncertainty.",
      "veltaro-validate"};
  cli.add_option("CASE", request.caseName, "the case: tg195-4.2, tg195-4.1 or tg195-5 (each has its own --help)")->required();
  auto* energyOption = cli.add_option("--energy", request.energy, "photons of one energy, keV (5 to 150)");
  auto* spectrumOption =
      cli.add_option("--spectrum", request.spectrum, "a spectrum table: rows of energy (keV) and relative fluence");
  energyOption->excludes(spectrumOption);
  cli.add_option("--collimation", request.collimation, "the beam's width along the axis at the axis, mm")->required();
  cli.add_option("--histories", request.histories,
                 "histories of the run (default 5E+07: 1 sigma of about 0.25 % at the centre)");
  cli.add_option("--threads", request.threads, "worker threads, 0 = every core (default)");
  cli.add_option("--seed", request.seedText, "the engine's seed, a whole number 0 to 18446744073709551615 (default 1)");
  cli.add_option("--field", request.field,
                 "how the source reads the field: rectangle (uniform per solid angle in the pyramid through the "
                 "collimated rectangle at the axis, the task group's codes' geometry; the default) or arc (fan and "
                 "cone angles uniform)")
      ->check(CLI::IsMember({"rectangle", "arc"}));
  cli.add_option("-o,--output", request.stem, "stem of the outputs: STEM.csv, and the engine's run in STEM.run/");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return cli.exit(help);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "veltaro-validate: %s\n%s", error.what(), cli.help().c_str());
    return 1;
  }
  request.energyGiven = energyOption->count() > 0;
  request.spectrumGiven = spectrumOption->count() > 0;
  return std::nullopt;
}

// What is wrong with the request's values (empty when nothing is); the seed
// read into `seed`.
std::string requestProblem(const Request& r, uint64_t& seed) {
  if (r.caseName != kCaseName)
    return "unknown case \"" + r.caseName + "\"; the cases are " + kCaseName + ", " + kCylinderCase + " and " +
           kTorsoCase;
  if (int(r.energyGiven) + int(r.spectrumGiven) != 1) return "give the beam: --energy KEV or --spectrum FILE";
  if (r.energyGiven && !(r.energy >= 5.0 && r.energy <= 150.0)) return "--energy needs an energy from 5 to 150 keV";
  if (!(r.collimation > 0 && r.collimation <= 200)) return "--collimation needs a width from above 0 to 200 mm";
  if (!(r.histories >= 1e4 && r.histories <= 1e12)) return "--histories needs a count from 1E+04 to 1E+12";
  if (r.threads < 0 || r.threads > 1024) return "--threads needs a whole number from 0 to 1024";
  if (!parseSeed(r.seedText, seed))
    return "--seed needs a whole number from 0 to 18446744073709551615, not \"" + r.seedText + "\"";
  return "";
}

// The beam of the request and its name, which names the outputs' default
// stem (`request.stem` when empty); a problem when the spectrum table is not
// there.
std::string chooseBeam(Request& request, CaseBeam& beam, std::string& beamName) {
  if (request.energyGiven) {
    beam.energyKev = request.energy;
    std::ostringstream name;
    name << request.energy << "keV";
    beamName = name.str();
  } else {
    std::error_code error;
    const fs::path table = fs::absolute(request.spectrum, error);
    if (error || !fs::is_regular_file(table)) return request.spectrum + ": cannot be opened";
    beam.spectrumFile = table.string();
    beamName = table.stem().string();
  }
  if (request.stem.empty()) {
    std::ostringstream name;
    name << kCaseName << "-" << beamName << "-" << request.collimation << "mm";
    request.stem = name.str();
  }
  return "";
}

// The case's phantom description, checked, and its PMMA's density; a problem
// when it cannot be read or is not the case's.
std::string caseDensity(const fs::path& description, double& density) {
  try {
    const PhantomDescription d = readPhantomDescription(description.string());
    if (const std::string problem = caseDescriptionProblem(d); !problem.empty())
      return description.string() + ": " + problem;
    density = d.materials[0].density;
  } catch (const InputError& error) {
    return error.what();
  }
  return "";
}

// No output may be one of the inputs, by whatever name: the CSV over the
// spectrum, the case's joken.dat over the description, and so on.
std::string outputOverInput(const std::string& stem, const fs::path& work, const fs::path& tools,
                            const fs::path& description, const CaseBeam& beam) {
  const fs::path csv = fs::absolute(stem + ".csv");
  const std::vector<fs::path> outputs = {csv,
                                         csv.string() + ".part",
                                         work,
                                         work / "joken.dat",
                                         work / "joken.dat.part",
                                         work / "Mus.dat",
                                         work / "tg195.dos3",
                                         work / "tg195.sd3",
                                         work / "tg195.sdt3",
                                         work / "tg195.run.json"};
  std::vector<std::pair<std::string, fs::path>> inputs = {
      {"the description", description}, {"the engine", tools / "Morvek"}, {"the table Mus.dat", tools / "Mus.dat"}};
  if (!beam.spectrumFile.empty()) inputs.insert(inputs.begin(), {"the spectrum", beam.spectrumFile});
  for (const auto& [role, input] : inputs)
    for (const fs::path& output : outputs)
      if (sameFile(input, output))
        return "-o " + stem + ": the output " + output.string() + " is " + role + " " + input.string() +
               "; choose another stem";
  return "";
}

// The engine's working directory for the case: its conditions and table,
// an earlier run of this stem removed.
std::string prepareWork(const fs::path& work, const fs::path& tools, const Request& request) {
  std::error_code error;
  fs::create_directories(work, error);
  if (error) return work.string() + ": cannot be made: " + error.message();
  // The case's own run: an earlier one of this stem is replaced.
  for (const char* old : {"tg195.dos3", "tg195.sd3", "tg195.sdt3", "tg195.run.json"}) fs::remove(work / old, error);
  if (!writeWholeFile((work / "joken.dat").string(), formatJokenFile(caseConditions(request.collimation, request.histories))))
    return (work / "joken.dat").string() + ": cannot be written";
  fs::copy_file(tools / "Mus.dat", work / "Mus.dat", fs::copy_options::overwrite_existing, error);
  if (error) return (tools / "Mus.dat").string() + ": cannot be copied: " + error.message();
  return "";
}

// The figures of the engine's result in `work`: printed, and written to
// STEM.csv; the exit status.
int reportFigures(const fs::path& work, const Request& request, double density) {
  const fs::path result = work / "tg195.dos3";
  std::string bytes;
  if (const std::string problem = readWholeFile(result, kResultFileBytes, "a result file", bytes); !problem.empty())
    return refuse(result.string() + ": " + problem);
  const ResultSetCheck set = checkResultSet(result, bytes);
  if (!set.verdict.record) return refuse("the run's record does not belong to its result: " + set.verdict.notice);
  try {
    const std::vector<VolumeFigure> figures = caseFigures(*set.verdict.record, density);
    std::printf("\n%s", caseTable(figures, set.verdict.record->historiesRun.value_or(0)).c_str());
    if (!writeWholeFile(request.stem + ".csv", caseCsv(figures, request.field)))
      return refuse(request.stem + ".csv: cannot be written");
    std::printf("Figures: %s.csv\n", request.stem.c_str());
  } catch (const std::exception& problem) {
    return refuse(problem.what());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string(argv[1]) == kTorsoCase || std::string(argv[1]) == kCylinderCase))
    return runVoxelCase(argc, argv);
  catchStopSignals();
  Request request;
  if (const std::optional<int> status = readCommandLine(argc, argv, request)) return *status;
  uint64_t seed = 1;
  if (const std::string problem = requestProblem(request, seed); !problem.empty()) return refuse(problem);
  CaseBeam beam;
  std::string beamName;
  if (const std::string problem = chooseBeam(request, beam, beamName); !problem.empty()) return refuse(problem);

  // Morvek and the shipped data lie beside this tool.
  const fs::path tools = fs::canonical("/proc/self/exe").parent_path();
  const fs::path description = tools / kCaseDescription;
  double density = 0;
  if (const std::string problem = caseDensity(description, density); !problem.empty()) return refuse(problem);
  const fs::path work = fs::absolute(request.stem + ".run");
  if (const std::string problem = outputOverInput(request.stem, work, tools, description, beam); !problem.empty())
    return refuse(problem);
  if (const std::string problem = prepareWork(work, tools, request); !problem.empty()) return refuse(problem);

  std::printf("%s: %s, %g mm collimation, %.3g histories, in %s\n", kCaseName,
              beam.energyKev ? beamName.c_str() : beam.spectrumFile.c_str(), request.collimation, request.histories,
              work.c_str());
  std::printf("Field: %s\n", fieldNote(request.field).c_str());
  const int status = runIn(work, tools / "Morvek",
                           caseEngineArguments(request.threads, seed, description.string(), beam, request.field));
  if (stopSignal != 0) {
    removeInterruptedRun(work);
    std::fprintf(stderr, "veltaro-validate: stopped by signal %d; the engine was ended and no figures written\n",
                 static_cast<int>(stopSignal));
    return 128 + stopSignal;
  }
  if (status != 0) return refuse("Morvek ended with status " + std::to_string(status) + "; no figures");
  return reportFigures(work, request, density);
}
