/*
 * Runs photon histories through a voxel grid in parallel and turns the tallies into organ energies
 * and cell doses relative to the in-air kerma at the isocentre. runVoxelWorld splits the histories
 * into units and gives this rank the units rank, rank + P, and so on. Each worker keeps one
 * VoxelUnitTally and adds it into the shared VoxelRunSums at each unit's end. When there are
 * several processes, the sums are then gathered onto rank 0. Only rank 0 turns them into means and
 * standard errors, using isocentreAirKerma as the reference.
 */
#include "voxel_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "parallel_run.h"
#include "philox_stream.h"
#include "thread_pool.h"

namespace {

// The air's mass energy-absorption coefficient at any energy: log-log between
// the 0.5 keV bins.
double airAbsorption(const VoxelPhysics& physics, double e) {
  // Each bin is 0.5 keV wide, so e / 0.5 is the bin position. For example, e = 60.3 keV gives lo =
  // 120 and interpolates between 60 and 60.5 keV with f of about 0.6. Outside the table the clamp
  // extrapolates from the nearest pair of bins.
  const float* table = physics.air.energyAbsorption;
  double b = e / 0.5;
  int lo = std::clamp(static_cast<int>(std::floor(b)), 1, kSpectrumBins - 1);
  const double e0 = 0.5 * lo, e1 = 0.5 * (lo + 1);
  const double f = std::log(e / e0) / std::log(e1 / e0);
  return std::exp(std::log(double(table[lo])) + f * (std::log(double(table[lo + 1])) - std::log(double(table[lo]))));
}

// A non-positive air density means the focus-to-isocentre path is treated as vacuum.
double airTransmission(const VoxelPhysics& physics, double e, double distance) {
  if (physics.airDensity <= 0) return 1.0;
  const double mu = interactionData(physics.air.tables, physics.airLogs, static_cast<float>(e)).total * physics.airDensity;
  return std::exp(-mu * distance);
}

}  // namespace

// Returns the kerma on the central ray at the isocentre per emitted photon, in keV/g: fluence per
// cm^2 times the spectrum-weighted energy times the mass energy-absorption coefficient. Organ and
// cell doses are divided by it.
double isocentreAirKerma(const VoxelPhysics& physics, const FieldShape& shape, const PhotonSpectrum& spectrum) {
  const double D = shape.focusDistance, U = shape.halfWidth, V = shape.halfAxial;
  // Photons per steradian on the central ray.
  double perSolidAngle;
  // The exact solid angle of a rectangular pyramid of half widths U and V at distance D. The other
  // field shape uses the product of its two fan angles.
  if (shape.field == BeamField::Rectangle)
    perSolidAngle = 1.0 / (4.0 * std::atan(U * V / (D * std::sqrt(D * D + U * U + V * V))));
  else
    perSolidAngle = 1.0 / (4.0 * std::atan(U / D) * std::atan(V / D));
  // Spreading over the solid angle at distance D turns photons per steradian into photons per
  // cm^2.
  const double fluence = perSolidAngle / (D * D);  // per cm^2
  // The central ray's filtration (1 unless the profile thickens at its centre).
  auto central = [&](double e) { return double(filtrationWeightAt(shape, 0.0f, static_cast<float>(e))); };
  double sum = 0;
  for (size_t k = 0; k < spectrum.energy.size(); ++k) {
    // A zero width is a line. Otherwise the bin spans energy[k] to energy[k] + width[k] and is
    // averaged rather than taken at one energy.
    if (spectrum.width[k] == 0) {
      const double e = spectrum.energy[k];
      sum += spectrum.weight[k] * e * airAbsorption(physics, e) * airTransmission(physics, e, D) * central(e);
    } else {
      // The bin's mean by the midpoint rule on 16 pieces.
      double bin = 0;
      for (int i = 0; i < 16; ++i) {
        const double e = spectrum.energy[k] + spectrum.width[k] * (i + 0.5) / 16.0;
        bin += e * airAbsorption(physics, e) * airTransmission(physics, e, D) * central(e);
      }
      sum += spectrum.weight[k] * bin / 16.0;
    }
  }
  return fluence * sum;
}

// For example, 10^6 histories give 15, which is raised to 64, while 2^32 histories give 65536,
// which is capped at 16384. Fewer than 64 histories give one unit per history.
int64_t voxelUnits(int64_t histories) {
  // Units of about 2^16 histories, at least 64 of them (the dose volume's
  // standard error comes from their spread) and at most 2^14. A unit's end
  // adds every cell it reached into the run's sums, which with the
  // track-length estimator is most of the volume: the units are large.
  return std::clamp<int64_t>(histories / 65536, std::min<int64_t>(64, histories), 16384);
}

AxialSplitting axialSplittingOf(const VoxelGrid& grid, const VoxelRunSettings& settings) {
  AxialSplitting splitting;
  // A zero, negative or NaN step leaves the splitting off.
  if (!(settings.splittingStepCm > 0)) return splitting;
  splitting.on = true;
  splitting.stepCm = static_cast<float>(settings.splittingStepCm);
  splitting.roulette = settings.splittingRoulette;
  // The focus's planes along the axis, in the rotation frame (cm).
  const RotationPlan& plan = settings.plan;
  double low = plan.axialCm, high = plan.axialCm;
  // A helix spans its scan length centred on zero instead of the single plane at axialCm.
  if (plan.kind == RotationKind::Helical) low = -0.5 * plan.scanLengthCm, high = 0.5 * plan.scanLengthCm;
  // The field's half width along the axis where it leaves the grid's far side.
  const double ex = grid.size[0] * grid.nx, ey = grid.size[1] * grid.ny;
  // The xy corner farthest from the axis bounds how far the field travels past the axis. The
  // smallBody test grid gives hypot(17.5, 12.5) = 21.5 cm.
  const double far = std::hypot(std::max(std::fabs(grid.lower[0]), std::fabs(grid.lower[0] + ex)),
                                std::max(std::fabs(grid.lower[1]), std::fabs(grid.lower[1] + ey)));
  const FieldShape& shape = settings.shape;
  // Divergence widens the half width by (D + far) / D. For example, 1 cm at D = 60 and far = 21.5
  // becomes 1.358 cm.
  const double half = shape.halfAxial * (shape.focusDistance + far) / shape.focusDistance;
  // Subtracting lower[2] moves both bounds into the grid's frame, so that they start at its lower
  // face.
  splitting.lowZ = static_cast<float>(low - half - grid.lower[2]);
  splitting.highZ = static_cast<float>(high + half - grid.lower[2]);
  return splitting;
}

VoxelRunResult runVoxelWorld(const VoxelGrid& grid, const VoxelPhysics& physics, const VoxelRunSettings& settings) {
  // The track-length histories need physics that was built with the electron tables, so this is
  // checked before any work starts.
  if (settings.estimator == VoxelEstimator::TrackLength && !physics.electronTables)
    throw std::logic_error("the track-length estimator needs the physics computed with the electron tables");
  VoxelRunResult result;
  const AxialSplitting splitting = axialSplittingOf(grid, settings);
  const int64_t H = settings.histories;
  const int64_t U = voxelUnits(H);
  result.histories = H;
  result.units = U;
  result.cells = doseCellsOf(grid, settings.doseCellMm);
  VoxelRunSums sums(grid, result.cells, U);
  const RunConditions rectangle = fieldConditions(settings.shape);

  const int threads = std::max(1, settings.threads);
  std::vector<std::unique_ptr<VoxelUnitTally>> tallies(static_cast<size_t>(threads));
  std::atomic<int64_t> done{0};
  PoolSettings pool;
  pool.threads = threads;
  const int P = std::max(1, settings.processes);
  // For example, U = 64 and P = 3 give 22 units to rank 0 and 21 each to ranks 1 and 2.
  const int64_t mine = U / P + (settings.rank < U % P ? 1 : 0);  // units rank, rank + P, ...
  if (settings.progress) {
    pool.onWait = [&] { settings.progress(double(done.load()) / double(std::max<int64_t>(mine, 1))); };
    pool.waitSeconds = 0.5;
  }
  const auto start = std::chrono::steady_clock::now();
  parallelFor(
      0, mine, pool,
      [&](int64_t index, int worker) {
        // Unit numbers are global across ranks, so each unit's history range and random stream do
        // not depend on the number of processes.
        const int64_t unit = settings.rank + index * P;
        // The stop flag is checked before each unit starts, and throwing abandons the whole run.
        if (settings.stop && settings.stop->load())
          throw RunStopped("the console was closed during the run, so nothing is written or replaced");
        auto& tally = tallies[static_cast<size_t>(worker)];
        // Each worker creates its tally once and reuses it across its units. The second lambda
        // passed to parallelFor releases it.
        if (!tally) tally = std::make_unique<VoxelUnitTally>(grid, result.cells);
        // The attenuation helper is built anew for each unit from the shared physics.
        VoxelAttenuation attenuation(physics);
        // The unit's stream: the seed, and the unit's number in the batch word.
        PhiloxStream random = philoxStream(settings.seed, 0x7E, 0, static_cast<uint32_t>(unit));
        // Integer division splits [0, H) into U consecutive, non-overlapping ranges that cover
        // every history. h is the global history number given to emitPhoton.
        const int64_t first = unit * H / U, last = (unit + 1) * H / U;
        PhotonState photon{};
        for (int64_t h = first; h < last; ++h) {
          const EmittedPhoton emitted =
              emitPhoton(settings.plan, settings.shape, rectangle, settings.spectrum, h, random);
          if (enterGrid(grid, physics, emitted, photon)) {
            auto score = [&](int64_t voxel, int i, int j, int k, float energy, bool primary) {
              tally->score(voxel, i, j, k, energy, primary);
            };
            constexpr auto analog = VoxelEstimator::Analog, trackLength = VoxelEstimator::TrackLength;
            constexpr auto blocks = VoxelMajorant::Blocks, whole = VoxelMajorant::Grid;
            // The estimator and the majorant are template arguments, so each of the four
            // combinations is a separate instantiation chosen per history.
            const bool byBlocks = settings.majorant == blocks;
            if (settings.estimator == trackLength) {
              if (byBlocks)
                runVoxelHistory<trackLength, blocks>(grid, physics, attenuation, random, photon, score, splitting);
              else
                runVoxelHistory<trackLength, whole>(grid, physics, attenuation, random, photon, score, splitting);
            } else {
              if (byBlocks)
                runVoxelHistory<analog, blocks>(grid, physics, attenuation, random, photon, score, splitting);
              else
                runVoxelHistory<analog, whole>(grid, physics, attenuation, random, photon, score, splitting);
            }
          }
          // Called for every history, including photons that miss the grid, so organ means divide
          // by all H histories.
          tally->endHistory();
        }
        // The finished unit's tally is added under its own unit number. The cell standard errors
        // come from the spread between units.
        sums.add(unit, *tally);
        done.fetch_add(1);
      },
      [&](int worker) { tallies[static_cast<size_t>(worker)].reset(); });
  // Each part of the sums is serialised and sent to the root, which adds it into its own sums.
  if (P > 1) {
    for (int part = 0; part < VoxelRunSums::kParts; ++part)
      settings.addToRoot(sums.partBytes(part), [&](const std::string& bytes) { sums.addPart(part, bytes); });
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Ranks other than 0 return only the counts, cells and time, without doses.
  if (settings.rank != 0) return result;

  const double kerma = isocentreAirKerma(physics, settings.shape, settings.spectrum);
  result.airKerma = kerma;
  const double n = static_cast<double>(H);

  // Organs: the histories' mean and its standard error.
  const std::vector<double> s1 = sums.organSum(), s2 = sums.organSquares();
  for (size_t o = 0; o < grid.organs.size(); ++o) {
    OrganDose d;
    d.label = grid.organs[o].label;
    d.name = grid.organs[o].name;
    d.massG = grid.organMass[o];
    const double mean = s1[o + 1] / n;
    // This is the variance of the mean over n histories. Rounding can make the difference slightly
    // negative, so it is clamped to zero, and n = 1 divides by 1.
    const double variance = std::max(0.0, (s2[o + 1] / n - mean * mean) / (n > 1 ? n - 1 : 1));
    // The tallies are in keV, so multiplying by 1000 gives eV.
    d.evPerHistory = 1000.0 * mean;
    d.evPerHistorySd = 1000.0 * std::sqrt(variance);
    if (d.massG > 0 && kerma > 0) {
      // keV per history divided by grams and by keV/g per photon gives the dose as a fraction of
      // the air kerma, then times 100 for per cent.
      d.percentAirKerma = 100.0 * mean / d.massG / kerma;
      d.percentAirKermaSd = 100.0 * std::sqrt(variance) / d.massG / kerma;
    }
    result.organs.push_back(d);
  }

  // Dose cells: the mass of each cell, then per cent of the in-air kerma.
  const DoseCells& c = result.cells;
  const size_t cells = static_cast<size_t>(c.cells());
  std::vector<double> mass(cells, 0.0);
  const double voxelVolume = double(grid.size[0]) * grid.size[1] * grid.size[2];
  for (int k = 0; k < grid.nz; ++k)
    for (int j = 0; j < grid.ny; ++j)
      for (int i = 0; i < grid.nx; ++i) {
        const int64_t v = grid.index(i, j, k);
        // Each voxel's density comes from voxelDensity, so a density volume is honoured when
        // forming the cell masses.
        const double rho = voxelDensity(grid, physics, v, grid.material[static_cast<size_t>(v)]);
        mass[static_cast<size_t>(c.ofX[static_cast<size_t>(i)] +
                                 int64_t(c.nx) * (c.ofY[static_cast<size_t>(j)] + int64_t(c.ny) * c.ofZ[static_cast<size_t>(k)]))] +=
            rho * voxelVolume;
      }
  result.total.assign(cells, 0.0f), result.primary.assign(cells, 0.0f), result.scattered.assign(cells, 0.0f);
  result.totalSd.assign(cells, 0.0f), result.primarySd.assign(cells, 0.0f), result.scatteredSd.assign(cells, 0.0f);
  const double u = static_cast<double>(U);
  // Treats each unit total t as one sample. The run total has variance U var(t), and dividing by n
  // gives the per-history mean and its standard error.
  auto meanAndSd = [&](double sum, double squares, double& mean, double& sd) {
    // Unit totals t: the run's total is their sum; its variance U var(t).
    const double m = sum / u;
    const double var = u > 1 ? std::max(0.0, (squares - u * m * m) / (u - 1)) : 0.0;
    mean = sum / n;
    sd = std::sqrt(u * var) / n;
  };
  for (size_t cell = 0; cell < cells; ++cell) {
    // Cells with no mass, or a run with no kerma, keep zero dose and zero sigma.
    if (!(mass[cell] > 0) || kerma <= 0) continue;
    // Also divides out VoxelRunSums::kScale, the scale at which the sums are stored.
    const double scale = 100.0 / (mass[cell] * kerma * VoxelRunSums::kScale);
    const double sp = static_cast<double>(sums.primarySum()[cell]), ss = static_cast<double>(sums.scatteredSum()[cell]);
    const double qp = static_cast<double>(sums.primarySquares()[cell]);
    const double qs = static_cast<double>(sums.scatteredSquares()[cell]);
    const double qx = static_cast<double>(sums.products()[cell]);
    double mp, dp, ms, ds, mt, dt;
    meanAndSd(sp, qp, mp, dp);
    meanAndSd(ss, qs, ms, ds);
    // (p + s)^2 = p^2 + 2ps + s^2, so the stored products give the total's squares without a
    // separate sum.
    meanAndSd(sp + ss, qp + 2 * qx + qs, mt, dt);
    result.primary[cell] = static_cast<float>(mp * scale), result.primarySd[cell] = static_cast<float>(dp * scale);
    result.scattered[cell] = static_cast<float>(ms * scale), result.scatteredSd[cell] = static_cast<float>(ds * scale);
    result.total[cell] = static_cast<float>(mt * scale), result.totalSd[cell] = static_cast<float>(dt * scale);
  }
  return result;
}
