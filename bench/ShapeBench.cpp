/*
 * Times two operations on an NShape with Google Benchmark: resizing it to a target circumference,
 * and recalculating its derived sizes. Both benchmarks build the same outline before their timed
 * loop, so the set-up cost stays out of the result.
 */
#include "job/NShape.h"
#include "params/NSetupGroup.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int POINTS = 1000;

// A traced lens outline of 1000 points, not a circle, so that the fit needs passes.
void TraceOutline(NJob::NShape& shape)
{
    for (int i = 0; i < POINTS; ++i) {
        shape.InsertPoint(NJob::NShape::APPEND, 0.0, NAngle(i * NAngle::TWO_PI / POINTS), 0.0);
    }
    // The radius varies with the angle: point 0 lies at r = 24 + 5 + 0 = 29, point 250 (a quarter
    // turn) at r = 24 - 5 - 1.5 = 17.5.
    for (int i = 0; i < POINTS; ++i) {
        const double angle = i * NAngle::TWO_PI / POINTS;
        const double r = 24.0 + 5.0 * std::cos(2.0 * angle) + 1.5 * std::sin(3.0 * angle);
        shape[i].SetXY(r * std::cos(angle), r * std::sin(angle));
    }
    shape.Recalculate(true);
}

void ResizeByCircumference(benchmark::State& state)
{
    NSetupGroup lens("RightLens");
    NJob::NShape shape("EdgeShape", &lens);
    TraceOutline(shape);
    bool larger = true;
    for (auto _ : state) {
        // The target alternates between 160 and 150, so that each pass has a change of size to
        // make.
        benchmark::DoNotOptimize(shape.Resize(larger ? 160.0 : 150.0, NJob::SIZING_CIRCUMFERENCE));
        larger = !larger;
    }
}
BENCHMARK(ResizeByCircumference)->Unit(benchmark::kMicrosecond);

void DerivedSizes(benchmark::State& state)
{
    NSetupGroup lens("RightLens");
    NJob::NShape shape("EdgeShape", &lens);
    TraceOutline(shape);
    for (auto _ : state) {
        shape.Recalculate(true);
        benchmark::DoNotOptimize(shape.C.GetValue());
    }
}
BENCHMARK(DerivedSizes)->Unit(benchmark::kMicrosecond);

} // namespace
