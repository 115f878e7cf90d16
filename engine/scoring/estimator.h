#pragma once
// How the parallel mode turns photon histories into dose.
#include <optional>
#include <string>
#include <string_view>

enum class Estimator {
  Analog,       // the energy deposited at each interaction point
  TrackLength,  // the expected deposit along every flight
};

inline std::string_view estimatorName(Estimator e) { return e == Estimator::TrackLength ? "track-length" : "analog"; }

inline std::optional<Estimator> estimatorNamed(std::string_view name) {
  if (name == "analog") return Estimator::Analog;
  if (name == "track-length") return Estimator::TrackLength;
  return std::nullopt;
}
