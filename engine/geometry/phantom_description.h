#pragma once
// Described phantoms: a JSON file that gives the grid of cells (a map file or
// an analytic cylinder), the cell sizes, three slabs along the axis with the
// material of every map code in each, the materials' interaction tables and
// densities, and the air. The chest phantoms are such descriptions too; the
// built-in ones give the same grid bit for bit. The format is documented in
// engine/README.md.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interaction_tables.h"
#include "phantom.h"


inline constexpr int kDescriptionVersion = 1;
inline constexpr const char* kAirMaterial = "air";

struct DescribedMaterial {
  std::string name;
  std::string tables;              // cross sections and scattering functions, ICRUSoft.dat layout
  float density = 0;               // g/cm^3, when fixed
  bool densityFromLung = false;    // "lung density": the run conditions' lung density
  std::string energyTransfer;      // air only: the per-bin mu_tr file, AirMUtr.dat layout
};

struct DescribedCylinder {
  double diameter = 0;  // cm, centred on the box's axis
  int inside = 0;       // map code of cells whose centre lies within it
  int outside = 0;      // map code of the others
};

struct DescribedSlab {
  float thickness = 0;                    // cm
  std::vector<std::string> codeMaterial;  // material name by map code 0..9 ("" undefined)
};

struct PhantomDescription {
  std::string file;  // as named when read, for messages
  std::string name;
  float width = 0, depth = 0, length = 0;  // the box, cm
  std::vector<float> columnWidths;         // cm, columns 1..NX
  std::vector<float> rowWidths;            // cm, rows 1..NY
  std::string mapFile;                     // one digit per column, one line per row; or
  std::optional<DescribedCylinder> cylinder;
  std::vector<DescribedSlab> slabs;         // exactly three, along the axis
  std::vector<DescribedMaterial> materials;  // scored materials, tissue codes 1 and 2 in order
  DescribedMaterial air;                    // tissue code 3, not scored
  // "regions": the centre, anterior and lateral regions as discs, where given.
  std::array<std::optional<RegionDisc>, 3> regionDiscs;
  // "regions": "chest boxes": the chest phantoms' centre, anterior and lateral
  // boxes, placed by the box's half width and depth.
  bool chestBoxes = false;
  // "air_around": the box stands in its air, which the beam crosses between
  // the focus and the box.
  bool airAround = false;
};

// Parses a description. Throws InputError naming `file`, the line and the
// reason for a syntax error, a missing or unknown member, a value out of range
// or a description the engine's model cannot hold.
PhantomDescription parsePhantomDescription(const std::string& file, std::string_view text);

// Reads and parses the description at `path`.
PhantomDescription readPhantomDescription(const std::string& path);

// The path of a file a description names: relative names are taken from the
// description's own directory.
std::string describedPath(const std::string& descriptionPath, const std::string& name);

// The tissue code of every map code in every slab (1, 2 scored, 3 air); 0 for
// a code the slab does not define.
struct DescribedCodes {
  int tissue[4][10] = {};  // [slab 1..3][map code 0..9]
};
DescribedCodes describedCodes(const PhantomDescription& d);

// Builds the grid of a description into `phantom`: the map file (read relative
// to the description) or the cylinder, the cell sizes, the slabs and the
// densities. Throws InputError for a map file that is missing, short, or holds
// a code that some slab does not define.
void buildDescribedPhantom(PhantomMap& phantom, const PhantomDescription& d, const std::string& descriptionPath,
                           float lungDensity);
