#include "flight_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dose_grid.h"
#include "electron_energy.h"
#include "philox_stream.h"
#include "regions.h"
#include "run_plan.h"
#include "run_state.h"
#include "simulation.h"
#include "source.h"
#include "synthetic_run.h"
#include "track_length.h"

namespace {

// The largest error of the exact walk's planes (see below), cm.
constexpr double kSliver = 5e-3;

// One piece of a flight as a walk reports it: the map cell it lies in (found
// from its midpoint by the cell lookup), its tissue, its length, and whether
// its midpoint lies in the phantom's box.
struct Piece {
  int ix, iy, iz, tissue;
  double length;
  bool inBox;
  bool sameCell(const Piece& o) const { return ix == o.ix && iy == o.iy && iz == o.iz; }
};

struct WalkResult {
  bool interacts;
  PhotonState photon;
  std::vector<Piece> pieces;
};

Piece pieceAt(const PhantomMap& map, int tissue, double X, double Y, double Z, double length) {
  const bool inBox = X >= 0 && X <= map.width && Y >= 0 && Y <= map.depth && Z >= 0 && Z <= map.length;
  return {findCell(map.columns, static_cast<float>(X)),
          findCell(map.rows, static_cast<float>(Y)),
          findCell(map.slabs, static_cast<float>(Z)),
          tissue,
          length,
          inBox};
}

WalkResult exactWalk(const PhantomMap& map, const float q[4], PhotonState photon, float s) {
  WalkResult r{false, photon, {}};
  PathTrace trace;
  if (!setUpPath(photon, s, trace)) return r;
  r.interacts = walkToInteraction(
      map, trace, q, r.photon, s, NoStepCount{}, [&](int tissue, float X, float Y, float Z, float length) {
        const double h = 0.5 * length;
        r.pieces.push_back(pieceAt(map, tissue, X + h * trace.dX, Y + h * trace.dY, Z + h * trace.dZ, length));
      });
  return r;
}

WalkResult parametricWalk(const PhantomMap& map, const float q[4], PhotonState photon, float s) {
  WalkResult r{false, photon, {}};
  PathTrace trace;
  if (!setUpPath(photon, s, trace)) return r;
  r.interacts = walkFlight(
      map, trace.dX, trace.dY, trace.dZ, q, r.photon, s, NoStepCount{}, [&](int tissue, double from, double to) {
        const double mid = 0.5 * (from + to);
        r.pieces.push_back(pieceAt(map, tissue, photon.X + mid * trace.dX, photon.Y + mid * trace.dY,
                                   photon.Z + mid * trace.dZ, to - from));
      });
  return r;
}

// The cells a walk passes, in order, consecutive pieces in one cell joined.
std::vector<Piece> cellsPassed(const std::vector<Piece>& pieces) {
  std::vector<Piece> cells;
  for (const Piece& p : pieces) {
    if (!cells.empty() && cells.back().sameCell(p))
      cells.back().length += p.length;
    else
      cells.push_back(p);
  }
  return cells;
}

// Whether two walks pass the same cells in the same order, but for slivers
// shorter than `sliver` cm that either passes where the other does not.
bool sameOrder(const std::vector<Piece>& a, const std::vector<Piece>& b, double sliver) {
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i].sameCell(b[j]) && a[i].tissue == b[j].tissue)
      ++i, ++j;
    else if (i < a.size() && a[i].length < sliver)
      ++i;
    else if (j < b.size() && b[j].length < sliver)
      ++j;
    else
      return false;
  }
  return true;
}

std::unique_ptr<PhantomMap> shippedPhantom(int code) {
  auto map = std::make_unique<PhantomMap>();
  loadPhantom(*map, code, 0.25f, VELTARO_SOURCE_DIR "/data");
  return map;
}

// The length of the straight line from `start` along `d` inside map cell (ix,
// iy, iz), in double precision; cell 1 of each axis reaches down without end.
double lengthInCell(const PhantomMap& map, const PhotonState& start, const PathTrace& d, const Piece& cell) {
  double t0 = -1e30, t1 = 1e30;
  auto clip = [&](double p0, double direction, const CellAxis& axis, int i) {
    const double low = i == 1 ? -1e30 : axis.edge[i - 1], high = axis.edge[i];
    double a = (low - p0) / direction, b = (high - p0) / direction;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a), t1 = std::min(t1, b);
  };
  clip(start.X, d.dX, map.columns, cell.ix);
  clip(start.Y, d.dY, map.rows, cell.iy);
  clip(start.Z, d.dZ, map.slabs, cell.iz);
  return t1 - t0;
}

class FlightWalk : public ::testing::TestWithParam<int> {};

// Flights from random points of the box in random directions, with free paths
// from a few mm to far beyond the phantom, at the attenuation ratios of lung
// and air, walked by both walks.
//
// The parametric walk meets every plane where the line from the
// single-precision start along the single-precision direction meets it: each
// piece between two planes has the length of that line inside its cell, to
// double-precision rounding.
//
// Against the exact walk: the same flights interact or leave the grid, the
// same cells are visited in the same order, with the same lengths and the same
// end point within the exact walk's own rounding. That walk computes each
// crossing point through one of three single-precision traces of the path,
// which do not quite describe one line: its planes are met up to a few 1e-5 cm
// off, and on some flights up to about 2e-3 cm. So the order of the cells is
// compared for the cells a walk passes with 5e-3 cm or more (the exact walk
// may cut a corner where the other passes through a sliver); inside the box
// the lengths in every cell and the end points agree to 5e-3 cm, and fewer
// than 2 % of the cells differ by more than 1e-5 cm.
// Beyond the box the exact walk's error grows with the distance, and nothing
// is scored there.
TEST_P(FlightWalk, SameCellsAndLengthsAsTheExactWalkAndTheGeometry) {
  const auto map = shippedPhantom(GetParam());
  const float q[4] = {0, 1.0f, 0.25f, kAirDensity};
  std::mt19937 engine(1234 + GetParam());
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int interactions = 0, escapes = 0, compared = 0, beyondRounding = 0;
  double largest = 0, largestGeometric = 0;
  const int flights = 20000;
  for (int n = 0; n < flights; ++n) {
    PhotonState photon{};
    photon.X = unit(engine) * map->width;
    photon.Y = unit(engine) * map->depth;
    photon.Z = unit(engine) * map->length;
    photon.cosTheta = 2.0f * unit(engine) - 1.0f;
    photon.sinTheta = std::sqrt(1.0f - photon.cosTheta * photon.cosTheta);
    const float phi = 6.2831853f * unit(engine);
    photon.cosPhi = std::cos(phi), photon.sinPhi = std::sin(phi);
    photon.ix = findCell(map->columns, photon.X);
    photon.iy = findCell(map->rows, photon.Y);
    photon.iz = findCell(map->slabs, photon.Z);
    const float s = -std::log(1.0f - unit(engine)) * 4.0f;
    PathTrace trace;
    if (!setUpPath(photon, s, trace)) continue;
    const WalkResult exact = exactWalk(*map, q, photon, s);
    const WalkResult lean = parametricWalk(*map, q, photon, s);

    for (size_t k = 1; k + 1 < lean.pieces.size(); ++k) {
      // A sliver's midpoint is too close to a plane for a lookup in single
      // precision to tell its cell.
      if (lean.pieces[k].length < 1e-4) continue;
      const double error = std::fabs(lean.pieces[k].length - lengthInCell(*map, photon, trace, lean.pieces[k]));
      largestGeometric = std::max(largestGeometric, error);
      ASSERT_LT(error, 1e-9 * (1.0 + lean.pieces[k].length)) << "flight " << n << " piece " << k;
    }

    ASSERT_EQ(exact.interacts, lean.interacts) << "flight " << n;
    ASSERT_TRUE(sameOrder(cellsPassed(exact.pieces), cellsPassed(lean.pieces), kSliver)) << "flight " << n;
    // The lengths in each cell inside the box, slivers included.
    std::map<std::tuple<int, int, int>, std::pair<double, double>> lengths;
    for (const Piece& p : exact.pieces)
      if (p.inBox) lengths[{p.ix, p.iy, p.iz}].first += p.length;
    for (const Piece& p : lean.pieces)
      if (p.inBox) lengths[{p.ix, p.iy, p.iz}].second += p.length;
    for (const auto& [cell, both] : lengths) {
      const double difference = std::fabs(both.first - both.second);
      ++compared;
      largest = std::max(largest, difference);
      if (difference > 1e-5) ++beyondRounding;
      EXPECT_LT(difference, kSliver) << "flight " << n << " cell " << std::get<0>(cell) << "," << std::get<1>(cell)
                                     << "," << std::get<2>(cell);
    }
    if (!exact.interacts) {
      ++escapes;
      continue;
    }
    ++interactions;
    EXPECT_EQ(exact.photon.ix, lean.photon.ix) << "flight " << n;
    EXPECT_EQ(exact.photon.iy, lean.photon.iy) << "flight " << n;
    EXPECT_EQ(exact.photon.iz, lean.photon.iz) << "flight " << n;
    if (strictlyInsideBox(*map, lean.photon.X, lean.photon.Y, lean.photon.Z)) {
      EXPECT_NEAR(exact.photon.X, lean.photon.X, kSliver) << "flight " << n;
      EXPECT_NEAR(exact.photon.Y, lean.photon.Y, kSliver) << "flight " << n;
      EXPECT_NEAR(exact.photon.Z, lean.photon.Z, kSliver) << "flight " << n;
    }
  }
  // The draws must have exercised both endings and long walks.
  EXPECT_GT(interactions, flights / 10);
  EXPECT_GT(escapes, flights / 10);
  EXPECT_GT(compared, 10 * flights);
  EXPECT_LT(beyondRounding, compared / 50);
  std::printf("%d cells inside the box: %.2g%% differ by more than 1e-5 cm, at most %.2g cm; geometry to %.2g cm\n",
              compared, 100.0 * beyondRounding / compared, largest, largestGeometric);
}

std::string phantomName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"", "adult", "ten", "five", "one"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Phantoms, FlightWalk, ::testing::Values(1, 2, 3, 4), phantomName);

// A short run of every focus position and bin, each unit from its own
// stream as the parallel mode draws them, with both walks and both estimators
// on the same random numbers, history by history. A history that draws
// differently with the two walks (an end point within the exact walk's
// rounding of the box's surface, say) is counted and left out, so that one
// such history does not shift the numbers of every later one; there must be
// hardly any. Of the rest the in-air reference is the same to the bit, and so
// is the analog dose of nearly every cell; the track-length dose of every
// cell agrees to the exact walk's rounding, and every region's mean to 1e-5.
TEST(FlightWalkRun, SameDrawsAndDosesAsTheExactWalk) {
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run, 100000.0f);
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  struct Grids {
    std::unique_ptr<DoseGrid> dose = std::make_unique<DoseGrid>();
    AirReference air;
  };
  Grids exactAnalog, leanAnalog, exactTrack, leanTrack, scratch;
  AttenuationCache cache(run->tables, run->phantom);
  int64_t histories = 0, divergent = 0;
  auto same = [](const PhiloxStream& x, const PhiloxStream& y) { return x.counter == y.counter && x.used == y.used; };
  forEachUnit(run->conditions, [&](int part, int bin, int64_t n) {
    const FocusPosition focus = placeFocus(run->conditions.focusDistance, part);
    PhiloxStream stream = philoxStream(99, part, bin, 0);
    for (int64_t h = 0; h < n; ++h) {
      const RunConditions& rc = run->conditions;
      PhiloxStream a = stream, b = stream;
      runHistories<ExactWalk>(rc, run->tables, run->phantom, cache, focus, bin, 1, a, *scratch.dose, scratch.air);
      runHistories<ParametricWalk>(rc, run->tables, run->phantom, cache, focus, bin, 1, b, *scratch.dose, scratch.air);
      ++histories;
      if (!same(a, b)) {
        ++divergent;
        stream = a;
        continue;
      }
      PhiloxStream c = stream, d = stream, e = stream, f = stream;
      runHistories<ExactWalk>(rc, run->tables, run->phantom, cache, focus, bin, 1, c, *exactAnalog.dose,
                              exactAnalog.air);
      runHistories<ParametricWalk>(rc, run->tables, run->phantom, cache, focus, bin, 1, d, *leanAnalog.dose,
                                   leanAnalog.air);
      runTrackLengthHistories<ExactWalk>(rc, run->tables, run->phantom, electron, cache, focus, bin, 1, e,
                                         *exactTrack.dose, exactTrack.air);
      runTrackLengthHistories<ParametricWalk>(rc, run->tables, run->phantom, electron, cache, focus, bin, 1, f,
                                              *leanTrack.dose, leanTrack.air);
      EXPECT_TRUE(same(a, e) && same(a, f)) << "the track-length estimator ends histories where the analog one does";
      stream = a;
    }
  });
  std::printf("%ld histories, %ld drew differently with the two walks\n", long(histories), long(divergent));
  EXPECT_LE(divergent * 10000, histories);
  EXPECT_EQ(exactAnalog.air.kerma, leanAnalog.air.kerma);
  EXPECT_EQ(exactAnalog.air.kerma, exactTrack.air.kerma);
  EXPECT_EQ(exactTrack.air.kerma, leanTrack.air.kerma);

  // The exact walk's planes lie up to about 2e-3 cm off on some flights, and
  // a scattered photon's next flight starts from the interaction point it
  // gave, so a track that carries much of a cell's dose can shift by that
  // much; over a region's many cells the shifts largely cancel.
  const RegionCells regions = regionCells(run->phantom);
  struct Check {
    const char* name;
    const Grids &exact, &lean;
    double cellsDiffering;  // largest share of cells whose dose differs at all
    double median, percentile99;
  } checks[] = {{"analog", exactAnalog, leanAnalog, 1e-3, 0.0, 0.0},
                {"track-length", exactTrack, leanTrack, 1.0, 1e-4, 1e-2}};
  for (const Check& c : checks) {
    std::vector<double> relative;
    double exactTotal = 0, leanTotal = 0;
    int differing = 0;
    for (int m = 1; m <= 2; ++m)
      for (int iz = 1; iz <= kDoseAxial; ++iz)
        for (int iy = 1; iy <= kDoseDepth; ++iy)
          for (int ia = 1; ia <= kDoseLateral; ++ia) {
            const double x = c.exact.dose->at(m, ia, iz, iy), y = c.lean.dose->at(m, ia, iz, iy);
            exactTotal += x, leanTotal += y;
            if (x == 0 && y == 0) continue;
            relative.push_back(std::fabs(x - y) / std::max(std::fabs(x), std::fabs(y)));
            if (x != y) ++differing;
          }
    ASSERT_GT(relative.size(), 100000u) << c.name;
    std::sort(relative.begin(), relative.end());
    const double median = relative[relative.size() / 2], p99 = relative[relative.size() * 99 / 100];
    EXPECT_LE(differing, c.cellsDiffering * relative.size()) << c.name;
    EXPECT_LE(median, c.median) << c.name;
    EXPECT_LE(p99, c.percentile99) << c.name;
    EXPECT_NEAR(leanTotal, exactTotal, 1e-6 * exactTotal) << c.name;
    std::printf("%s: %zu cells, %d differ; relative difference median %.2g, 99th percentile %.2g; total %.2g\n", c.name,
                relative.size(), differing, median, p99, std::fabs(leanTotal - exactTotal) / exactTotal);
    const RegionTable exactTable = regionDoses(regions, FileOrderDose<float>{&c.exact.dose->value[0][0][0][0]});
    const RegionTable leanTable = regionDoses(regions, FileOrderDose<float>{&c.lean.dose->value[0][0][0][0]});
    for (int k = 0; k < kRegionCount; ++k) {
      const double x = exactTable[k].total.value, y = leanTable[k].total.value;
      EXPECT_NEAR(y, x, 1e-5 * x) << c.name << " " << kRegionNames[k];
      std::printf("  region %-12s relative difference %.2g\n", std::string(kRegionNames[k]).c_str(),
                  std::fabs(y - x) / x);
    }
  }
}

}  // namespace
