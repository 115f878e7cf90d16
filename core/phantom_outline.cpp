#include "phantom_outline.h"

#include "phantom_dimensions.h"

PhantomOutline phantomOutline(int phantomCode) {
  static constexpr std::string_view kNames[kPhantomCount] = {"成 人 ", "10歳児 ", "5歳児 ", "1歳児 "};
  const int code = phantomCode >= 1 && phantomCode <= 3 ? phantomCode : 4;
  const PhantomDimensions& d = phantomDimensions(code);
  return {kNames[code - 1], d.straightLength / 10.0, 2 * d.halfDepth / 10.0, d.lungRadius / 10.0};
}

namespace {

OutlineItem line(double x1, double y1, double x2, double y2) {
  return {OutlineItem::Kind::Line, x1, y1, x2, y2, 0, 0, 0, 0, 0};
}

OutlineItem arc(double cx, double cy, double radius, double start, double end) {
  return {OutlineItem::Kind::Arc, 0, 0, 0, 0, cx, cy, radius, start, end};
}

}  // namespace

std::array<OutlineItem, 10> outlineItems(const PhantomOutline& phantom, double pi) {
  const double a = 5.0 * phantom.straightLength;  // half the straight length, mm
  const double b = 5.0 * phantom.bodyDepth;       // end half-circle radius, mm
  const double r = 10.0 * phantom.lungRadius;     // lung radius, mm
  return {
      line(-a, b, a, b),
      line(-a, -b, a, -b),
      arc(-a, 0, b, 0.5 * pi, 1.5 * pi),
      arc(a, 0, b, 0.0, 0.5 * pi),
      arc(a, 0, b, 1.5 * pi, 2.0 * pi),
      line(a, -r, a, r),
      line(-a, -r, -a, r),
      arc(-a, 0, r, 0.5 * pi, 1.5 * pi),
      arc(a, 0, r, 0.0, 0.5 * pi),
      arc(a, 0, r, 1.5 * pi, 2.0 * pi),
  };
}
