#pragma once
// The four chest phantoms: race-track cross-sections (a straight section closed
// by two half-discs, 20 cm long) with a half-disc lung on each outer side, and
// the grid of the map file that samples them. The engine's geometry, the data
// generator, the model reference window and the viewer's outline all read
// their sizes here.
//
// Lengths in millimetres, so that every edge and cell centre of the grid is a
// whole number; the centimetre forms are correctly rounded from them.

struct PhantomDimensions {
  const char* fileName;   // the map file
  int columns;            // NX: NX - 1 narrow 2 mm columns around one wide centre column
  int rows;               // NY: 2 mm rows (the last may lie beyond the body)
  int width;              // grid width, mm
  int centreColumnWidth;  // mm
  int halfDepth;          // half the body depth, the end half-discs' radius, mm
  int straightLength;     // distance between the centres of the end half-discs, mm
  int lungRadius;         // mm

  // The body's outer width (straight section plus the two half-discs), mm.
  constexpr int outerWidth() const { return straightLength + 2 * halfDepth; }
  // The grid's sizes in cm, as the engine holds them.
  constexpr float widthCm() const { return static_cast<float>(width) / 10.0f; }
  constexpr float halfWidthCm() const { return static_cast<float>(width) / 20.0f; }
  constexpr float depthCm() const { return static_cast<float>(2 * halfDepth) / 10.0f; }
  constexpr float halfDepthCm() const { return static_cast<float>(halfDepth) / 10.0f; }
  constexpr float centreColumnWidthCm() const { return static_cast<float>(centreColumnWidth) / 10.0f; }
};

inline constexpr int kPhantomCount = 4;

// Phantom codes 1..4: adult, 10-year-old, 5-year-old, 1-year-old child.
inline constexpr PhantomDimensions kPhantomDimensions[kPhantomCount] = {
    {"Chest-Adult.dat", 111, 110, 320, 100, 110, 100, 90},
    {"Chest-10.dat", 81, 80, 252, 92, 80, 90, 65},
    {"Chest-5.dat", 71, 70, 200, 60, 70, 60, 60},
    // The 1-year-old's 11 cm depth is 55 rows of 2 mm; its map has 56.
    {"Chest-1.dat", 55, 56, 160, 52, 55, 50, 45},
};

constexpr bool isPhantomCode(int phantomCode) { return phantomCode >= 1 && phantomCode <= kPhantomCount; }

// The dimensions of phantom code 1..4 (the caller checks the code).
constexpr const PhantomDimensions& phantomDimensions(int phantomCode) { return kPhantomDimensions[phantomCode - 1]; }

static_assert(kPhantomDimensions[1].widthCm() == 25.2f && kPhantomDimensions[1].halfWidthCm() == 12.6f &&
              kPhantomDimensions[3].centreColumnWidthCm() == 5.2f && kPhantomDimensions[3].halfDepthCm() == 5.5f);
