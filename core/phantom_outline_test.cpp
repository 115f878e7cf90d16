#include "phantom_outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct Extent {
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  void add(double x, double y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

// Walks each item (arcs counter-clockwise on the screen, y downward) and
// returns the extents of the body (items 0-4) and of the left lung (items 6, 7).
void outlineExtents(const PhantomOutline& phantom, Extent& body, Extent& leftLung) {
  const auto items = outlineItems(phantom, 3.14159);
  for (std::size_t n = 0; n < items.size(); ++n) {
    Extent& e = n <= 4 ? body : leftLung;
    if (n == 5 || n >= 8) continue;
    const OutlineItem& item = items[n];
    if (item.kind == OutlineItem::Kind::Line) {
      e.add(item.x1, item.y1);
      e.add(item.x2, item.y2);
    } else {
      for (int step = 0; step <= 1000; ++step) {
        const double angle = item.startAngle + (item.endAngle - item.startAngle) * step / 1000.0;
        e.add(item.cx + item.radius * std::cos(angle), item.cy - item.radius * std::sin(angle));
      }
    }
  }
}

TEST(PhantomOutline, ParametersAndExtentsPerPhantom) {
  struct Case {
    int code;
    std::string_view name;
    double halfWidth, halfDepth, lungLeft, lungRight, lungHalfHeight;
  };
  const Case cases[] = {
      {1, "成 人 ", 160, 110, -140, -50, 90}, {2, "10歳児 ", 125, 80, -110, -45, 65},
      {3, "5歳児 ", 100, 70, -90, -30, 60},   {4, "1歳児 ", 80, 55, -70, -25, 45},
      {0, "1歳児 ", 80, 55, -70, -25, 45},    {7, "1歳児 ", 80, 55, -70, -25, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const PhantomOutline phantom = phantomOutline(c.code);
    EXPECT_EQ(phantom.name, c.name);
    EXPECT_EQ(phantom.halfWidth(), c.halfWidth);
    EXPECT_EQ(phantom.halfDepth(), c.halfDepth);
    Extent body, lung;
    outlineExtents(phantom, body, lung);
    EXPECT_NEAR(body.left, -c.halfWidth, 1e-3);
    EXPECT_NEAR(body.right, c.halfWidth, 1e-3);
    EXPECT_NEAR(body.top, -c.halfDepth, 1e-3);
    EXPECT_NEAR(body.bottom, c.halfDepth, 1e-3);
    EXPECT_NEAR(lung.left, c.lungLeft, 1e-3);
    EXPECT_NEAR(lung.right, c.lungRight, 1e-3);
    EXPECT_NEAR(lung.top, -c.lungHalfHeight, 1e-3);
    EXPECT_NEAR(lung.bottom, c.lungHalfHeight, 1e-3);
  }
}

}  // namespace
