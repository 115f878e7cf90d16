#pragma once
// The four chest phantom maps: race-track cross-sections (a straight section
// closed by two half-discs) with a half-disc lung on each outer side, sampled
// at the cell centres of the engine's grid.
#include <array>
#include <string>

#include "phantom_dimensions.h"

// All lengths in millimetres, so that every edge and cell centre of the grid is
// a whole number and the classification is exact integer arithmetic.
using PhantomModel = PhantomDimensions;

const std::array<PhantomModel, 4>& phantomModels();  // adult, 10, 5, 1 year old

inline constexpr int kSoftTissue = 1;
inline constexpr int kLung = 2;
inline constexpr int kAir = 3;

// Tissue code of the cell at column 1..NX, row 1..NY, from where its centre
// lies: inside the straight section or a half-disc of the body (boundary
// included) soft tissue, and within the lung radius of a half-disc centre on
// the outer side of the straight section lung; air elsewhere.
int cellTissue(const PhantomModel& model, int column, int row);

// Centre of a column or row in centred coordinates, mm (origin at the middle of
// the grid's width, or at the middle of the body's depth).
int columnCentre(const PhantomModel& model, int column);
int rowCentre(const PhantomModel& model, int row);
// Width of a column, mm.
int columnWidth(const PhantomModel& model, int column);

// The map file: NY lines of NX digits, CR LF.
std::string phantomMapText(const PhantomModel& model);
