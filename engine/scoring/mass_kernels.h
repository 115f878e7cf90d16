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

// At one node, over the bins weighted by w: H = sum w a, G = sum w e and,
// when asked for, D = G' = -sum w tau e.
struct NodeSums {
  double H = 0, G = 0, D = 0;
};

template <bool withSlope>
NodeSums nodeSums(const MassKernels& k, const std::vector<double>& weights, size_t j) {
  const double* e = &k.transmitted[j * k.bins];
  const double* a = &k.absorbed[j * k.bins];
  NodeSums s;
  for (size_t b = 0; b < k.bins; ++b) {
    s.H += weights[b] * a[b];
    s.G += weights[b] * e[b];
    if constexpr (withSlope) s.D -= weights[b] * k.tau[b] * e[b];
  }
  return s;
}
