#include "air_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "source.h"

namespace {

// Nodes and weights of the n-point Gauss-Legendre rule on [-1, 1].
struct GaussRule {
  std::vector<double> x, w;
};

GaussRule gaussLegendre(int n) {
  GaussRule rule{std::vector<double>(n), std::vector<double>(n)};
  const double pi = std::acos(-1.0);
  for (int i = 0; i < (n + 1) / 2; ++i) {
    double x = std::cos(pi * (i + 0.75) / (n + 0.5));
    double derivative = 0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1, p1 = x;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      derivative = n * (x * p1 - p0) / (x * x - 1);
      const double step = p1 / derivative;
      x -= step;
      if (std::abs(step) < 1e-16) break;
    }
    rule.x[i] = -x;
    rule.x[n - 1 - i] = x;
    rule.w[i] = rule.w[n - 1 - i] = 2 / ((1 - x * x) * derivative * derivative);
  }
  return rule;
}

const GaussRule& ruleOf(int n) {
  thread_local std::vector<GaussRule> rules(1025);
  GaussRule& rule = rules.at(static_cast<size_t>(n));
  if (rule.x.empty()) rule = gaussLegendre(n);
  return rule;
}

}  // namespace

double airReferencePerHistory(const RunConditions& c, const InteractionTables& tables, int bin, int nodes) {
  const double fcd = c.focusDistance;
  const double fan = c.fanAngle;
  if (!(fcd > 0) || !(fan > 0) || bin < 1 || bin > kSpectrumBins) return 0.0;
  // The window's half width along the ray's offset and along the body axis.
  const double half = 0.5;
  const double coneLimit = std::atan(half / fcd);
  const double coneFraction = c.coneHalfAngle > 0 ? std::min(1.0, coneLimit / c.coneHalfAngle) : 1.0;
  const bool rectangle = c.field == BeamField::Rectangle;
  const double U = c.halfWidthRotation, V = c.halfWidthAxial;
  if (rectangle && !(U > 0 && V > 0)) return 0.0;
  const double upper = std::min(half, rectangle ? U : fcd * std::tan(fan / 2));

  // The density over the offset u (without the filtration) of the rays that
  // the window takes. Arc: uniform fan angle, 2 / fan dphi with dphi = FCD /
  // (FCD^2 + u^2) du, and the cone's share coneFraction. Rectangle: uniform
  // per solid angle, 1 / Omega dphi sin(e_max), sin e_max = V / sqrt(FCD^2 +
  // u^2 + V^2) for the rectangle and sin(atan(0.5 / FCD)) for the window,
  // whichever is lower; Omega = 2 atan(U V / (FCD sqrt(FCD^2 + U^2 + V^2)))
  // is the solid angle of the pyramid's half z >= 0.
  const double windowSine = half / std::sqrt(fcd * fcd + half * half);
  const double omega = 2.0 * std::atan(U * V / (fcd * std::sqrt(fcd * fcd + U * U + V * V)));
  // The rectangle's height share; the constant factors, coneFraction (2 /
  // fan) or 2 / Omega, are applied to the integral.
  auto heightShare = [&](double u) { return std::min(V / std::sqrt(fcd * fcd + u * u + V * V), windowSine); };

  // Pieces of [0, upper] between the profile's rows (where the weight is
  // smooth) and, for the rectangle, either side of the offset where its
  // height reaches the window's.
  std::vector<double> cuts{0.0, upper};
  if (rectangle && V > half) {
    const double kink = fcd * std::sqrt(V * V - half * half) / half;
    if (kink < upper) cuts.push_back(kink);
  }
  for (int j = 0; j <= c.profileLastIndex + 2; ++j) {
    const double d = c.profilePosition[j];
    if (d > 0 && d < upper) cuts.push_back(d);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  const GaussRule& rule = ruleOf(nodes);
  double integral = 0;
  for (size_t p = 0; p + 1 < cuts.size(); ++p) {
    const double a = cuts[p], b = cuts[p + 1];
    const double mid = 0.5 * (a + b), halfSpan = 0.5 * (b - a);
    for (int i = 0; i < nodes; ++i) {
      const double u = mid + halfSpan * rule.x[i];
      const double weight = filtrationWeight(c, tables, static_cast<float>(u), bin);
      const double term = halfSpan * rule.w[i] * weight * fcd / (fcd * fcd + u * u);
      integral += rectangle ? term * heightShare(u) : term;
    }
  }
  // The tally's amount: mu_tr(bin) w E with E = bin / 2 keV, in single precision.
  const double energy = 0.5f * static_cast<float>(bin);
  if (rectangle) return static_cast<double>(tables.airEnergyTransfer[bin]) * energy * (2.0 / omega) * integral;
  return static_cast<double>(tables.airEnergyTransfer[bin]) * energy * coneFraction * (2.0 / fan) * integral;
}

AirQuadrature expectedAirReference(const RunConditions& conditions, const InteractionTables& tables,
                                   const PhantomMap* phantom) {
  return expectedAirReference(conditions, tables, [](int64_t histories) { return histories; }, phantom);
}
