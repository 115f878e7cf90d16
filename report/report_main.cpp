// veltaro-report: the report of a result file, headless: PDF and PNG pages,
// the region table as CSV, optionally a comparison with another run and the
// dose grid as NumPy arrays.
#include <CLI/CLI.hpp>
#include <QApplication>
#include <cstdio>

#include "report_run.h"
#include "table_text.h"

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

// Without a display session Qt notes that it picked a runtime directory of
// its own; that note is no concern of the report's user, whose standard
// error holds only the report's own line.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QStringLiteral("QStandardPaths: "))) return;
  qtDefaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{
      "Report of a result file: maps, profiles and region doses as PDF and PNG, the region table as "
      "CSV; with --compare a comparison with another run.",
      "veltaro-report"};
  ReportOptions options;
  std::string result, other, stem, airKerma;
  cli.add_option("RESULT", result,
                 "result file (NAME.dos3); NAME.sd3 and NAME.run.json beside it are used. A voxel world's NAME.nrrd "
                 "(with NAME-sd.nrrd, NAME-organs.csv, NAME.run.json and the world it names) gives STEM.pdf, STEM.png "
                 "and STEM-organs.csv: three planes, the organ table, the DVH")
      ->required();
  cli.add_option("--compare", other, "another result file: ratio maps, overlaid profiles, regions side by side");
  cli.add_option("-o,--output", stem,
                 "stem of the output files, a trailing .pdf, .png or .npy dropped (default: NAME-report beside "
                 "RESULT, NAME-vs-OTHER-report with --compare)");
  cli.add_flag("--npy", options.npy,
               "also write STEM.npy (and STEM-sd.npy with the uncertainty): float32 (3, 20, 110, 160), kinds "
               "total, primary, scattered");
  cli.add_option("--air-kerma", airKerma,
                 "the air kerma at the rotation centre without the phantom, in mGy (a number above 0): the region "
                 "table also gives each dose in mGy, on the page and in STEM-regions.csv")
      ->type_name("MGY")
      ->check(CLI::Validator(
          [](const std::string& text) {
            return airKermaArgument(text) ? std::string() : "needs a number of mGy above 0, not \"" + text + "\"";
          },
          "", "air kerma"));
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return cli.exit(help);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "veltaro-report: %s\n%s", error.what(), cli.help().c_str());
    return 1;
  }
  options.result = result;
  options.other = other;
  options.outputStem = stem;
  if (!airKerma.empty()) options.airKerma = airKermaArgument(airKerma);

  // Pictures are drawn off screen: no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qtDefaultHandler = qInstallMessageHandler(messageHandler);
  QApplication application(argc, argv);
  options.dataDirectory = QCoreApplication::applicationDirPath().toStdString();
  const ReportOutcome outcome = runReport(options);
  // A companion left out is said, but the report is still made.
  for (const std::string& notice : outcome.notices) std::fprintf(stderr, "veltaro-report: %s\n", notice.c_str());
  if (!outcome.problem.empty()) {
    std::fprintf(stderr, "veltaro-report: %s\n", outcome.problem.c_str());
    return 1;
  }
  return 0;
}
