#pragma once

#include <vector>

// A known outline (mm, centred near the rotation axis) for the simulated board to
// trace: its polar radius, the radius of the path that a round stylus tip rolling
// along it takes, and the height of the rim on a spherical base curve.
class NContourShape {
public:
    struct Point {
        double x;
        double y;
    };

    static NContourShape Circle(double diameter);
    static NContourShape RoundedRectangle(double width, double height, double cornerRadius);
    // Round on the right (x > 0), two straight flats that meet at a point on the left.
    static NContourShape PatternWithFlats(double diameter, double pointDistance);
    // A round hole whose bottom is cut by a straight flat `flatDepth` below the centre.
    static NContourShape DHole(double diameter, double flatDepth);

    NContourShape Rotated(double radians) const;
    NContourShape Shifted(double dx, double dy) const;
    // A spherical base curve in diopters (n = 1.53); 0 is a flat rim.
    NContourShape WithBaseCurve(double diopters) const;

    double RadiusAt(double angle) const;
    double OffsetRadiusAt(double angle, double offset) const;
    // Depth of the rim below the sphere's apex at a point, mm.
    double DepthAt(double x, double y) const;

    const std::vector<Point>& Vertices() const { return mVertices; }

private:
    explicit NContourShape(std::vector<Point> vertices);
    double DistanceTo(double x, double y) const;

    std::vector<Point> mVertices;
    double mSphereRadius = 0.0;
};
