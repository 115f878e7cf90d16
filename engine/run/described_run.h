#pragma once
// A parallel run on a described phantom: its loading and the checks that need
// the run's beam.
#include <string>

#include "phantom.h"
#include "run_state.h"

// Why the beam model cannot start photons in `phantom` at `focusDistance`:
// a focus position within the box's width and depth (the source assumes the
// focus outside the box, below it or beyond its face x = +HW); "" when every
// one of the nine lies outside.
std::string focusOutsideProblem(const PhantomMap& phantom, float focusDistance);

// The parallel run's loading with a described phantom in place of the chest
// phantom of joken.dat: the description's tables and air energy transfer,
// Mus.dat and joken.dat from `directory`, then the grid. Every file read is
// digested for the record, the description first. Refuses, naming the
// description, a box that holds a focus position and a region disc that
// covers no scored dose cell.
void loadDescribedRun(RunState& run, const std::string& directory, const std::string& descriptionPath);
