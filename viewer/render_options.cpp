/*
 * Turns the tool's arguments into a RenderCommandLine with CLI11, touching no file or display.
 * Help and parse errors return at once with their text, a bad slab is refused afterwards, and only
 * a line that passes every check is marked Run; the other early returns keep the Refused default.
 */
#include "render_options.h"

#include <CLI/CLI.hpp>
#include <QString>

#include "command_line_problem.h"

const char* const kRenderUsage =
    "usage: veltaro-render [--on-screen] result.dos3 out.png [slab 1-20]\n       veltaro-render [--on-screen] "
    "NAME.nrrd out.png\n";

RenderCommandLine parseRenderCommandLine(const std::vector<std::string>& arguments) {
  RenderCommandLine line;
  std::string slab;
  CLI::App cli{
      "Draws a result file as the viewer shows it (maps, colour scale, profiles, outline, header) into a "
      "PNG picture, without a display; a voxel world's dose volume NAME.nrrd as the voxel window shows it "
      "(axial, coronal and sagittal planes through its centre, read-out, organ table, DVH).",
      "veltaro-render"};
  cli.add_option("result.dos3", line.resultPath, "result file to draw (NAME.dos3, or a voxel run's NAME.nrrd)")
      ->required()
      ->type_name("");
  cli.add_option("out.png", line.outputPath, "picture to write")->required()->type_name("");
  // Read as text so the slab's range and its message are checked here rather than by CLI11.
  cli.add_option("slab", slab, "slab of the axial maps, 1 to 20 (default 1)")->type_name("1-20");
  cli.add_flag("--on-screen", line.onScreen,
               "show the viewer on the display instead, put the pointer over the total-dose map for a read-out "
               "and capture the whole screen");

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    line.outcome = RenderCommandLine::Outcome::Help;
    line.text = cli.help();
    return line;
  } catch (const CLI::ParseError& error) {
    line.text = veltaro::commandLineProblem(error, cli);
    return line;
  }
  if (cli.count("slab") > 0) {
    line.slabGiven = true;
    // A whole number in decimal, as Qt reads one in the C locale.
    bool ok = false;
    line.slab = QString::fromLocal8Bit(slab).toInt(&ok);
    // For example "0", "21" or "3x" are refused, and outcome stays Refused.
    if (!ok || line.slab < 1 || line.slab > 20) {
      line.text = "the slab must be a whole number from 1 to 20";
      return line;
    }
  }
  line.outcome = RenderCommandLine::Outcome::Run;
  return line;
}
