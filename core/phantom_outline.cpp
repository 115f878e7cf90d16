#include "phantom_outline.h"

PhantomOutline phantomOutline(int phantomCode) {
    switch (phantomCode) {
        case 1: return {"成 人 ", 10.0, 22.0, 9.0};
        case 2: return {"10歳児 ", 9.0, 16.0, 6.5};
        case 3: return {"5歳児 ", 6.0, 14.0, 6.0};
        default: return {"1歳児 ", 5.0, 11.0, 4.5};
    }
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
