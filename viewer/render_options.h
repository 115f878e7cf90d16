#pragma once
// The command line of veltaro-render, read without touching any file or
// display, so that every accepted and refused form can be tested on its own.
#include <string>
#include <vector>

// Printed under the one-line problem when a command line is refused.
extern const char* const kRenderUsage;

struct RenderCommandLine {
  enum class Outcome {
    Run,      // the fields below say what to draw
    Help,     // `text` is the help to print
    Refused,  // `text` names the problem in one line; nothing is drawn
  };
  Outcome outcome = Outcome::Refused;
  std::string text;
  bool onScreen = false;   // show the viewer on the display and capture the screen
  std::string resultPath;  // as typed, in the locale's encoding
  std::string outputPath;  // as typed, in the locale's encoding
  int slab = 1;            // 1..20
  bool slabGiven = false;  // a slab was typed (refused for a voxel result)
};

// `arguments` are those after the program name.
RenderCommandLine parseRenderCommandLine(const std::vector<std::string>& arguments);
