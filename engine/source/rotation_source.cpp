#include "rotation_source.h"

#include <cmath>
#include <string_view>

#include "fluence_table.h"
#include "input_error.h"

namespace {

PhotonSpectrum finished(PhotonSpectrum s) {
  double total = 0;
  for (double w : s.weight) total += w;
  double running = 0;
  s.cumulative.clear();
  for (double& w : s.weight) {
    w /= total;
    running += w;
    s.cumulative.push_back(running);
  }
  s.cumulative.back() = 1.0;  // every draw below 1 finds a row
  return s;
}

}  // namespace

PhotonSpectrum lineSpectrum(double kev) {
  PhotonSpectrum s;
  s.energy = {kev};
  s.width = {0};
  s.weight = {1};
  s.reading = "one line";
  return finished(s);
}

PhotonSpectrum binSpectrum(const RunConditions& conditions) {
  PhotonSpectrum s;
  for (int bin = 1; bin <= kSpectrumBins; ++bin)
    if (conditions.spectrumWeight[bin] > 0) {
      s.energy.push_back(0.5 * bin);
      s.width.push_back(0);
      s.weight.push_back(conditions.spectrumWeight[bin]);
    }
  if (s.energy.empty()) throw InputError("joken.dat", 0, "the spectrum has no photons");
  s.reading = "lines at the 0.5 keV grid energies";
  return finished(s);
}

PhotonSpectrum tableSpectrum(const std::string& file, const std::string& text) {
  PhotonSpectrum s;
  double total = 0;
  for (const SpectrumRow& row : spectrumTableRows(file, text)) {
    s.energy.push_back(row.energy);
    s.weight.push_back(row.fluence);
    total += row.fluence;
  }
  if (!std::isfinite(total))
    throw InputError(file, 0, "the relative fluences are too large to add up; scale them down");
  const size_t n = s.energy.size();
  double spacing = n > 1 ? s.energy[1] - s.energy[0] : 0;
  bool even = n > 1 && spacing > 0;
  for (size_t i = 1; even && i < n; ++i)
    if (std::fabs((s.energy[i] - s.energy[i - 1]) - spacing) > 1e-6 * spacing) even = false;
  // The last bin must stay within the highest beam energy.
  if (even && s.energy.back() + spacing > kHighestBeamEnergy + 1e-9) even = false;
  s.width.assign(n, even ? spacing : 0.0);
  s.reading = even ? "each row's energy the lower edge of a bin as wide as the rows' spacing, photons uniform in it"
                   : "each row a line at its energy (the rows are not equally spaced)";
  // Rows of zero fluence draw nothing; keep them out of the search.
  PhotonSpectrum kept;
  kept.reading = s.reading;
  for (size_t i = 0; i < n; ++i)
    if (s.weight[i] > 0) {
      kept.energy.push_back(s.energy[i]);
      kept.width.push_back(s.width[i]);
      kept.weight.push_back(s.weight[i]);
    }
  return finished(kept);
}

float filterAttenuationAt(const float* attenuation, float energy) {
  const float u = 2.0f * energy;  // the bin as a real
  if (!(u > 1.0f)) return attenuation[1];
  if (!(u < static_cast<float>(kSpectrumBins))) return attenuation[kSpectrumBins];
  const int i = static_cast<int>(u);
  const float f = u - static_cast<float>(i);
  return f == 0.0f ? attenuation[i] : attenuation[i] + (attenuation[i + 1] - attenuation[i]) * f;
}

RunConditions fieldConditions(const FieldShape& shape) {
  RunConditions rc;
  rc.focusDistance = static_cast<float>(shape.focusDistance);
  rc.beamWidthRotation = static_cast<float>(2 * shape.halfWidth);
  rc.beamWidthAxial = static_cast<float>(2 * shape.halfAxial);
  rc.field = shape.field;
  deriveBeamGeometry(rc);
  return rc;
}
