/*
 * Builds outlines as closed polygons and answers geometric questions about them. The factories lay
 * vertices along arcs with AddArc; an edge from the last vertex back to the first is implied, and
 * both RadiusAt and DistanceTo wrap their index to include it. Rotated, Shifted and WithBaseCurve
 * return changed copies, so calls can be chained. OffsetRadiusAt starts from RadiusAt and searches
 * outwards with DistanceTo, while DepthAt uses only the sphere radius and not the vertices.
 */
#include "tracer/NContourShape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A quarter of a degree in radians, the largest angle between neighbouring arc vertices.
constexpr double kArcStep = M_PI / 720.0;

void AddArc(std::vector<NContourShape::Point>& points, double cx, double cy, double radius, double from, double to)
{
    // Rounded up so that no step exceeds kArcStep, with at least one step, so both end points are
    // always added.
    const int steps = std::max(1, static_cast<int>(std::ceil((to - from) / kArcStep)));
    for (int k = 0; k <= steps; ++k) {
        const double angle = from + (to - from) * k / steps;
        points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
    }
}

} // namespace

NContourShape::NContourShape(std::vector<Point> vertices) : mVertices(std::move(vertices))
{
}

NContourShape NContourShape::Circle(double diameter)
{
    std::vector<Point> points;
    // The arc stops one step short of the full turn, because the implied closing edge covers the
    // rest without repeating the first vertex.
    AddArc(points, 0.0, 0.0, diameter / 2.0, 0.0, 2.0 * M_PI - kArcStep);
    return NContourShape(std::move(points));
}

NContourShape NContourShape::RoundedRectangle(double width, double height, double cornerRadius)
{
    // Centres of the corner arcs: 50 by 30 with radius 5 puts them at x = ±20, y = ±10. The
    // straight sides need no vertices of their own, being the edges between successive arcs.
    const double ax = width / 2.0 - cornerRadius;
    const double ay = height / 2.0 - cornerRadius;
    std::vector<Point> points;
    AddArc(points, ax, ay, cornerRadius, 0.0, M_PI / 2.0);
    AddArc(points, -ax, ay, cornerRadius, M_PI / 2.0, M_PI);
    AddArc(points, -ax, -ay, cornerRadius, M_PI, 1.5 * M_PI);
    AddArc(points, ax, -ay, cornerRadius, 1.5 * M_PI, 2.0 * M_PI);
    return NContourShape(std::move(points));
}

NContourShape NContourShape::PatternWithFlats(double diameter, double pointDistance)
{
    const double radius = diameter / 2.0;
    std::vector<Point> points;
    AddArc(points, 0.0, 0.0, radius, -M_PI / 2.0, M_PI / 2.0);
    // The flats are the edges from (0, radius) to this vertex and from it back to (0, -radius).
    points.push_back({-pointDistance, 0.0});
    return NContourShape(std::move(points));
}

NContourShape NContourShape::DHole(double diameter, double flatDepth)
{
    const double radius = diameter / 2.0;
    // Both arc ends lie at y = -flatDepth, so the closing edge is the flat. Diameter 20 and depth
    // 5 give 30 degrees and ends at about (±8.66, -5). The depth must not exceed the radius, or
    // asin has no result.
    const double alpha = std::asin(flatDepth / radius);
    std::vector<Point> points;
    AddArc(points, 0.0, 0.0, radius, -alpha, M_PI + alpha);
    return NContourShape(std::move(points));
}

NContourShape NContourShape::Rotated(double radians) const
{
    NContourShape shape = *this;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    for (Point& p : shape.mVertices) {
        p = {p.x * c - p.y * s, p.x * s + p.y * c};
    }
    return shape;
}

NContourShape NContourShape::Shifted(double dx, double dy) const
{
    NContourShape shape = *this;
    for (Point& p : shape.mVertices) {
        p = {p.x + dx, p.y + dy};
    }
    return shape;
}

NContourShape NContourShape::WithBaseCurve(double diopters) const
{
    NContourShape shape = *this;
    // 530 is (1.53 - 1) * 1000, so 5 diopters give a radius of 106 mm.
    shape.mSphereRadius = diopters > 0.0 ? 530.0 / diopters : 0.0;
    return shape;
}

// Intersects the ray from the origin with every edge and keeps the farthest hit; 0 means that the
// ray met none.
double NContourShape::RadiusAt(double angle) const
{
    const double ux = std::cos(angle);
    const double uy = std::sin(angle);
    double best = 0.0;
    const size_t n = mVertices.size();
    for (size_t k = 0; k < n; ++k) {
        const Point& p = mVertices[k];
        const Point& q = mVertices[(k + 1) % n];
        const double ex = q.x - p.x;
        const double ey = q.y - p.y;
        const double denominator = ux * ey - uy * ex;
        // Skips edges parallel to the ray and edges of zero length, which would divide by zero.
        if (std::abs(denominator) < 1e-15) {
            continue;
        }
        const double t = (p.x * ey - p.y * ex) / denominator;
        const double s = (p.x * uy - p.y * ux) / denominator;
        // t is the distance along the ray and s the place on the edge. The small margin on s keeps
        // rounding from losing a ray that goes through a vertex.
        if (t > 0.0 && s >= -1e-12 && s <= 1.0 + 1e-12) {
            best = std::max(best, t);
        }
    }
    return best;
}

double NContourShape::DistanceTo(double x, double y) const
{
    double best = std::numeric_limits<double>::infinity();
    const size_t n = mVertices.size();
    for (size_t k = 0; k < n; ++k) {
        const Point& p = mVertices[k];
        const Point& q = mVertices[(k + 1) % n];
        const double ex = q.x - p.x;
        const double ey = q.y - p.y;
        const double length2 = ex * ex + ey * ey;
        // Projects the point on the edge; an edge of zero length counts as its first vertex.
        double s = length2 > 0.0 ? ((x - p.x) * ex + (y - p.y) * ey) / length2 : 0.0;
        s = std::clamp(s, 0.0, 1.0);
        best = std::min(best, std::hypot(x - (p.x + s * ex), y - (p.y + s * ey)));
    }
    return best;
}

double NContourShape::OffsetRadiusAt(double angle, double offset) const
{
    const double ux = std::cos(angle);
    const double uy = std::sin(angle);
    const double inner = RadiusAt(angle);
    double low = inner;
    // The bracket starts on the outline, where the distance is 0. For a circle of radius 20 and
    // offset 1.5 it is 20 to 24, and the halving closes in on 21.5.
    double high = inner + 2.0 * offset + 1.0;
    // Outside a convex outline the distance grows along every ray from the centre.
    for (int k = 0; k < 48; ++k) {
        const double middle = (low + high) / 2.0;
        if (DistanceTo(middle * ux, middle * uy) < offset) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return (low + high) / 2.0;
}

double NContourShape::DepthAt(double x, double y) const
{
    if (mSphereRadius <= 0.0) {
        return 0.0;
    }
    // Limited so that the root stays real; beyond the sphere's edge the depth remains the full
    // radius. With radius 106, a point 30 mm out lies about 4.33 mm deep.
    const double r2 = std::min(x * x + y * y, mSphereRadius * mSphereRadius);
    return mSphereRadius - std::sqrt(mSphereRadius * mSphereRadius - r2);
}
