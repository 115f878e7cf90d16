#include "source.h"

#include <cmath>

#include "interactions.h"

FocusPosition placeFocus(float focusDistance, int part) {
  FocusPosition focus;
  const float degrees = static_cast<float>(10 * part - 5);
  focus.angle = degrees * kPi / 180.0f;
  focus.cosAngle = std::cos(focus.angle);
  focus.sinAngle = std::sin(focus.angle);
  focus.xs = focusDistance * focus.sinAngle;
  focus.ys = -focusDistance * focus.cosAngle;
  return focus;
}

float filtrationExcess(const RunConditions& conditions, float u) {
  const float* dist = conditions.profilePosition;
  const float* path = conditions.profileThickness;
  const int last = conditions.profileLastIndex + 2;  // the row added on reading
  float length = path[last];
  for (int j = 1; j <= last; ++j) {
    if (dist[j] >= u) {
      const float span = dist[j] - dist[j - 1];
      // Rows at equal distances (row 0 and a first row at 0, say) leave no
      // interval to interpolate in; the row reached is then the answer.
      length = span != 0.0f ? path[j - 1] + (path[j] - path[j - 1]) * (u - dist[j - 1]) / span : path[j];
      break;
    }
  }
  return length - path[1];
}

float filtrationWeight(const RunConditions& conditions, const InteractionTables& tables, float u, int bin) {
  return std::exp(-filtrationExcess(conditions, u) * tables.filterAttenuation[bin]);
}

bool profileCoversBeam(const RunConditions& conditions) {
  return conditions.profilePosition[conditions.profileLastIndex + 2] >= conditions.halfWidthRotation;
}
