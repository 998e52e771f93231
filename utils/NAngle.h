#pragma once

// An angle held in radians, not normalised. Traced outlines count 400 steps per turn.
class NAngle {
public:
    static constexpr double TWO_PI = 6.283185307179586;
    static constexpr double DEGREES_PER_TURN = 360.0;

    NAngle() = default;
    explicit NAngle(double radians) : mRadians(radians) {}
    NAngle(double value, double unitsPerTurn) : mRadians(value * TWO_PI / unitsPerTurn) {}
    virtual ~NAngle() = default;

    static NAngle FromDegrees(double degrees) { return NAngle(degrees, DEGREES_PER_TURN); }

    double GetRadians() const { return mRadians; }
    double GetDegrees() const { return Get(DEGREES_PER_TURN); }
    double Get(double unitsPerTurn) const { return mRadians * unitsPerTurn / TWO_PI; }

    void SetRadians(double radians) { mRadians = radians; }
    void SetDegrees(double degrees) { Set(degrees, DEGREES_PER_TURN); }
    void Set(double value, double unitsPerTurn) { mRadians = value * TWO_PI / unitsPerTurn; }

private:
    // A default angle is 1 rad, not 0: stored outlines rely on it.
    double mRadians = 1.0;
};
