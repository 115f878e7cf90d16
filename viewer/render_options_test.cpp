// The command line of the headless renderer: the accepted forms, the refused
// ones with a one-line reason, and the help.
#include "render_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Outcome = RenderCommandLine::Outcome;

std::string shown(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "]";
  return text;
}

TEST(RenderCommandLine, AcceptedForms) {
  const struct {
    std::vector<std::string> arguments;
    bool onScreen;
    const char* result;
    const char* output;
    int slab;
  } cases[] = {
      {{"run.dos3", "out.png"}, false, "run.dos3", "out.png", 1},
      {{"dir/run.dos3", "pictures/out.png", "7"}, false, "dir/run.dos3", "pictures/out.png", 7},
      {{"run.dos3", "out.png", "1"}, false, "run.dos3", "out.png", 1},
      {{"run.dos3", "out.png", "20"}, false, "run.dos3", "out.png", 20},
      {{"run.dos3", "out.png", "+7"}, false, "run.dos3", "out.png", 7},
      {{"run.dos3", "out.png", "07"}, false, "run.dos3", "out.png", 7},
      {{"--on-screen", "run.dos3", "out.png"}, true, "run.dos3", "out.png", 1},
      {{"--on-screen", "/tmp/a b.dos3", "/tmp/viewer-slab4.png", "4"},
       true,
       "/tmp/a b.dos3",
       "/tmp/viewer-slab4.png",
       4},
      {{"run.dos3", "out.png", "4", "--on-screen"}, true, "run.dos3", "out.png", 4},
      {{"結果.dos3", "図.png"}, false, "結果.dos3", "図.png", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    const RenderCommandLine line = parseRenderCommandLine(c.arguments);
    ASSERT_EQ(line.outcome, Outcome::Run) << line.text;
    EXPECT_EQ(line.onScreen, c.onScreen);
    EXPECT_EQ(line.resultPath, c.result);
    EXPECT_EQ(line.outputPath, c.output);
    EXPECT_EQ(line.slab, c.slab);
  }
}

TEST(RenderCommandLine, RefusedFormsNameTheProblemInOneLine) {
  const char* const badSlab = "the slab must be a whole number from 1 to 20";
  const struct {
    std::vector<std::string> arguments;
    const char* words;
  } cases[] = {
      {{}, "result.dos3 is required"},
      {{"--on-screen"}, "result.dos3 is required"},
      {{"run.dos3"}, "out.png is required"},
      {{"run.dos3", "out.png", "3", "extra"}, "unexpected argument extra"},
      {{"--bogus", "run.dos3", "out.png"}, "unknown option --bogus"},
      {{"run.dos3", "out.png", "-x"}, "unknown option -x"},
      {{"run.dos3", "out.png", "0"}, badSlab},
      {{"run.dos3", "out.png", "21"}, badSlab},
      {{"run.dos3", "out.png", "-3"}, badSlab},
      {{"run.dos3", "out.png", "7.5"}, badSlab},
      {{"run.dos3", "out.png", "x"}, badSlab},
      {{"run.dos3", "out.png", "7x"}, badSlab},
      {{"run.dos3", "out.png", ""}, badSlab},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    const RenderCommandLine line = parseRenderCommandLine(c.arguments);
    EXPECT_EQ(line.outcome, Outcome::Refused);
    EXPECT_NE(line.text.find(c.words), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
  }
}

TEST(RenderCommandLine, HelpListsTheArgumentsAndTheScreenForm) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--on-screen", "run.dos3", "--help"}}) {
    SCOPED_TRACE(shown(arguments));
    const RenderCommandLine line = parseRenderCommandLine(arguments);
    ASSERT_EQ(line.outcome, Outcome::Help);
    for (const char* words : {"result.dos3", "out.png", "slab", "1 to 20 (default 1)", "--on-screen", "--help"})
      EXPECT_NE(line.text.find(words), std::string::npos) << words << "\n" << line.text;
  }
}

}  // namespace
