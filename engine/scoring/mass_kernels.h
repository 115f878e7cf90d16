#pragma once
// The spectrum's attenuation at equally spaced mass thicknesses, and its
// weighted sums over the bins: the tables of both primary quadratures.
#include <cmath>
#include <cstddef>
#include <vector>

// exp(-tau_b m_j) and (1 - exp(-tau_b m_j)) / tau_b for every node m_j = j h
// and bin b, node-major, so that a table over m is a product with the bins'
// weights.
struct MassKernels {
  double h = 0;
  size_t nodes = 0, bins = 0;
  std::vector<double> tau;  // cm^2/g of each bin
  std::vector<double> transmitted, absorbed;
};

// The kernels from m = 0 to a node beyond `largest` g/cm^2. `absorbed(tau, m)`
// gives (1 - exp(-tau m)) / tau: each quadrature keeps its own form for small
// tau m, to which its results are pinned.
template <class Absorbed>
MassKernels massKernels(const std::vector<double>& tau, double h, double largest, Absorbed absorbed) {
  MassKernels k;
  k.h = h;
  k.bins = tau.size();
  k.tau = tau;
  k.nodes = static_cast<size_t>(std::ceil(largest / h)) + 2;
  k.transmitted.resize(k.nodes * k.bins);
  k.absorbed.resize(k.nodes * k.bins);
  for (size_t j = 0; j < k.nodes; ++j)
    for (size_t b = 0; b < k.bins; ++b) {
      const double m = static_cast<double>(j) * h;
      k.transmitted[j * k.bins + b] = std::exp(-tau[b] * m);
      k.absorbed[j * k.bins + b] = absorbed(tau[b], m);
    }
  return k;
}

// H(m) = sum w (1 - exp(-tau m)) / tau over the bins weighted by w, G = H'
// and G' at the nodes m = j h.
struct NodeTable {
  double h = 0;
  std::vector<double> H, G, slope;  // slope: G'
};

// The table of the kernels weighted by `weights`. With `exactSlope` G' is
// -sum w tau e; otherwise it is left at 0 for the caller to find.
template <bool exactSlope>
void fillNodeTable(const MassKernels& k, const std::vector<double>& weights, NodeTable& t) {
  t.h = k.h;
  t.H.assign(k.nodes, 0.0);
  t.G.assign(k.nodes, 0.0);
  t.slope.assign(k.nodes, 0.0);
  for (size_t j = 0; j < k.nodes; ++j) {
    const double* e = &k.transmitted[j * k.bins];
    const double* a = &k.absorbed[j * k.bins];
    double H = 0, G = 0, D = 0;
    for (size_t b = 0; b < k.bins; ++b) {
      H += weights[b] * a[b];
      G += weights[b] * e[b];
      if constexpr (exactSlope) D -= weights[b] * k.tau[b] * e[b];
    }
    t.H[j] = H, t.G[j] = G, t.slope[j] = D;
  }
}
