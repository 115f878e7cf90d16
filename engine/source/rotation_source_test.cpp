#include "rotation_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "input_error.h"
#include "philox_stream.h"
#include "test_fixtures.h"

namespace {

constexpr double kTurn = 3.14159265358979323846;  // half a turn, rad

// Where a photon's line crosses the plane through the isocentre
// perpendicular to the central ray of angle a: (across, along the axis).
std::pair<double, double> atIsocentrePlane(const EmittedPhoton& p, double a) {
  const double c[2] = {std::sin(a), std::cos(a)}, e[2] = {std::cos(a), -std::sin(a)};
  const double toPlane = -(p.x * c[0] + p.y * c[1]) / (p.u * c[0] + p.v * c[1]);
  const double x = p.x + toPlane * p.u, y = p.y + toPlane * p.v, z = p.z + toPlane * p.w;
  return {x * e[0] + y * e[1], z};
}

}  // namespace

// The angles are the patient's: 0 degrees in front (anterior, -y), 90 on the
// patient's right (-x), and every photon passes within the field at the
// isocentre's plane, in both readings of the field, reaching both of its
// sides along the axis.
TEST(RotationSource, FocusAnglesAndTheFieldAtTheIsocentre) {
  const struct {
    double angle, x, y;
  } angles[] = {{0, 0, -60}, {90, -60, 0}, {180, 0, 60}, {270, 60, 0}, {45, -42.43, -42.43}};
  for (BeamField field : {BeamField::Rectangle, BeamField::Arc}) {
    const FieldShape shape{60, 16, 0.5, field};
    const RunConditions rc = fieldConditions(shape);
    for (const auto& a : angles) {
      RotationPlan plan;
      plan.kind = RotationKind::Fixed;
      plan.angleDeg = a.angle;
      PhiloxStream random = philoxStream(9, 1, 2, 3);
      double lowest = 0, highest = 0, widest = 0;
      for (int h = 0; h < 2000; ++h) {
        const EmittedPhoton p = emitPhoton(plan, shape, rc, lineSpectrum(60), h, random);
        ASSERT_NEAR(p.x, a.x, 0.01) << a.angle;
        ASSERT_NEAR(p.y, a.y, 0.01) << a.angle;
        ASSERT_NEAR(p.u * p.u + p.v * p.v + p.w * p.w, 1.0, 1e-12);
        const auto [across, along] = atIsocentrePlane(p, a.angle * kTurn / 180);
        // The arc's field is 16 cm wide on the arc, the flat rectangle's on the plane.
        ASSERT_LE(std::fabs(across), 16.0 + 1e-6) << a.angle;
        ASSERT_LE(std::fabs(along), 0.5 * std::sqrt(1 + across * across / 3600.0) + 1e-6) << a.angle;
        lowest = std::min(lowest, along), highest = std::max(highest, along);
        widest = std::max(widest, std::fabs(across));
      }
      EXPECT_LT(lowest, -0.45);
      EXPECT_GT(highest, 0.45);
      EXPECT_GT(widest, 15.5);
    }
  }
}

// Projections step through the turn by the history's number; the helix
// moves the focus along the axis by pitch times the width per turn.
TEST(RotationSource, ProjectionsAndHelix) {
  PhiloxStream random = philoxStream(1, 0, 0, 0);
  RotationPlan projections;
  projections.kind = RotationKind::Projections;
  projections.projections = 36;
  projections.angleDeg = 5;
  for (int64_t h : {0, 1, 35, 36, 71}) {
    double angle, z;
    placeFocusOnRotation(projections, 1.0, h, random, angle, z);
    EXPECT_NEAR(angle, (5.0 + 10.0 * double(h % 36)) * kTurn / 180, 1e-12) << h;
    EXPECT_EQ(z, 0.0);
  }
  RotationPlan helix;
  helix.kind = RotationKind::Helical;
  helix.pitch = 1.5;
  helix.scanLengthCm = 12;
  for (int h = 0; h < 1000; ++h) {
    double angle, z;
    placeFocusOnRotation(helix, 2.0, h, random, angle, z);
    ASSERT_GE(z, -6.0);
    ASSERT_LT(z, 6.0);
    // 3 cm of travel per turn.
    ASSERT_NEAR(angle, (z + 6.0) / 3.0 * 2 * kTurn, 1e-9);
  }
}

// The filtration's weight is the map phantoms' at the grid's energies, bit
// for bit, and between them follows the filter's attenuation.
TEST(RotationSource, FiltrationAsInTheMapPhantoms) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path());
  RunConditions rc;
  readRunConditions(rc, (dir / "joken.dat").string());
  InteractionTables tables;
  loadFilterFile(tables, (dir / "Mus.dat").string());
  FieldShape shape{60, 25, 1, BeamField::Arc, &rc, tables.filterAttenuation};
  for (float u : {0.0f, 3.0f, -7.5f, 12.0f, 24.9f})
    for (int bin : {20, 113, 240}) {
      EXPECT_EQ(filtrationWeightAt(shape, u, 0.5f * bin), filtrationWeight(rc, tables, std::fabs(u), bin)) << u;
      const float between = filtrationWeightAt(shape, u, 0.5f * bin + 0.25f);
      const float a = filtrationWeight(rc, tables, std::fabs(u), bin), b = filtrationWeight(rc, tables, std::fabs(u), bin + 1);
      EXPECT_GE(between, std::min(a, b) * 0.9999f);
      EXPECT_LE(between, std::max(a, b) * 1.0001f);
    }
  EXPECT_LT(filtrationWeightAt(shape, 24.0f, 30.0f), 0.9f) << "the profile thickens toward the fan's edge";
  const FieldShape none{60, 25, 1, BeamField::Arc};
  EXPECT_EQ(filtrationWeightAt(none, 24.0f, 30.0f), 1.0f);
}

// An equally spaced table is read as bins from each row's energy up; the
// published 120 kVp table then has its stated mean energy, 56.4 keV. Others
// are lines.
TEST(RotationSource, SpectrumTablesReadAsLowerBinEdges) {
  std::ifstream in(std::string(VELTARO_SOURCE_DIR) + "/validate/TG195-120kVp.csv");
  std::stringstream text;
  text << in.rdbuf();
  const PhotonSpectrum s = tableSpectrum("TG195-120kVp.csv", text.str());
  double mean = 0;
  for (size_t k = 0; k < s.energy.size(); ++k) {
    ASSERT_DOUBLE_EQ(s.width[k], 0.5);
    mean += s.weight[k] * (s.energy[k] + 0.5 * s.width[k]);
  }
  EXPECT_NEAR(mean, 56.4, 0.02);
  const PhotonSpectrum uneven = tableSpectrum("t.csv", "energy,fluence\n30,1\n50,1\n60,2\n");
  ASSERT_EQ(uneven.energy.size(), 3u);
  EXPECT_EQ(uneven.width[0], 0.0);
  EXPECT_NE(uneven.reading.find("line"), std::string::npos);
  EXPECT_DOUBLE_EQ(uneven.cumulative[1], 0.5);
  EXPECT_THROW(tableSpectrum("bad.csv", "30,1\n400,1\n"), InputError);
}
