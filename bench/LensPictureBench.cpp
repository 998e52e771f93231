#include "hmi/N2DGraphics.h"
#include "hmi/NConfig.h"
#include "hmi/NPngText.h"
#include "hmi/NSplitView.h"
#include "job/NDrillFeature.h"
#include "job/NTray.h"

#include "bench/ResidentSize.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int POINTS = 400;
constexpr double TWO_PI = 6.283185307179586;

void TraceOutline(NJob::NShape& shape)
{
    shape.ClearPoints();
    for (int i = 0; i < POINTS; ++i) {
        shape.InsertPoint(NJob::NShape::APPEND, 0.0, NAngle(i * TWO_PI / POINTS), 0.0);
    }
    for (int i = 0; i < POINTS; ++i) {
        const double a = i * TWO_PI / POINTS;
        const double r = 24.0 + 4.0 * std::cos(2.0 * a) + 1.0 * std::sin(3.0 * a);
        shape[i].SetXY(r * std::cos(a), r * std::sin(a));
    }
    shape.Recalculate(true);
}

void AddHole(NJob::NEye& eye, double x, double y)
{
    NJob::NDrillFeature source("", nullptr);
    source.Type.GoToID(NJob::NDrillFeature::HOLE);
    source.CoordSystem.GoToID(NJob::NDrillFeature::CENTER);
    source.StartX.SetValue(x);
    source.StartY.SetValue(y);
    source.EndX.SetValue(x);
    source.EndY.SetValue(y);
    source.Diameter.SetValue(2.0);
    eye.Drill.InsertFeature(static_cast<unsigned int>(eye.Drill.GetNumFeatures()), source, true);
}

// A traced job with a hole in each lens, the default picture settings.
struct Job {
    Job()
    {
        TraceOutline(tray.RightLens.EdgeShape);
        TraceOutline(tray.LeftLens.EdgeShape);
        AddHole(tray.Frame.RightEye, 18.0, 3.0);
        AddHole(tray.Frame.LeftEye, -18.0, 3.0);
        tray.Frame.DBL.SetValue(18.0);
        tray.JobDataReady.SetValue(true);
    }
    NJob::NTray tray;
    NConfig settings;
};

// The console lines of every redraw would be measured too; std::cout is quiet while
// a benchmark runs and speaks again for the report.
struct QuietStdout {
    QuietStdout() { std::cout.setstate(std::ios::failbit); }
    ~QuietStdout() { std::cout.clear(); }
};

// One whole redraw of a 500 x 500 lens picture: grid, letter, outline, hole, the
// reduction from the 2000 x 2000 canvas, the PNG and its Base64 text; redraws that follow
// each other, as while a trace goes on, on the canvas the renderer keeps meanwhile.
void LensRedraw(benchmark::State& state)
{
    const QuietStdout quiet;
    Job job;
    N2DGraphics renderer(&job.tray, N2DGraphics::RIGHT_EYE, &job.settings);
    for (auto _ : state) {
        renderer.RequestRedraw();
        renderer.HandleRedraw();
    }
    state.counters["text_bytes"] = static_cast<double>(renderer.EncodedImageData.GetValue().size());
}
BENCHMARK(LensRedraw)->Unit(benchmark::kMillisecond);

// The PNG and Base64 text of a drawn 500 x 500 picture alone.
void LensPictureText(benchmark::State& state)
{
    const QuietStdout quiet;
    Job job;
    N2DGraphics renderer(&job.tray, N2DGraphics::RIGHT_EYE, &job.settings);
    renderer.HandleRedraw();
    const cv::Mat picture = renderer.GetOutputImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(NPngText::Encode(picture));
    }
}
BENCHMARK(LensPictureText)->Unit(benchmark::kMillisecond);

// A drill feature changed: the grid and the outline come from the cached layers.
void LensFeatureRedraw(benchmark::State& state)
{
    const QuietStdout quiet;
    Job job;
    N2DGraphics renderer(&job.tray, N2DGraphics::RIGHT_EYE, &job.settings);
    renderer.HandleRedraw();
    for (auto _ : state) {
        renderer.UpdateObserver(&job.tray.RightLens.Type, nullptr);
        renderer.HandleRedraw();
    }
}
BENCHMARK(LensFeatureRedraw)->Unit(benchmark::kMillisecond);

// A drill feature changed after a trace that was drawn in 20 growing steps: the
// outline's strokes are drawn again from what the renderer kept of them.
void LensFeatureRedrawAfterTrace(benchmark::State& state)
{
    const QuietStdout quiet;
    Job job;
    NJob::NShape& shape = job.tray.RightLens.EdgeShape;
    std::vector<NJob::NShape::NPolar> outline = shape.GetPolarPoints();
    shape.ClearPoints();
    N2DGraphics renderer(&job.tray, N2DGraphics::RIGHT_EYE, &job.settings);
    renderer.HandleRedraw();
    for (size_t step = 0; step < outline.size(); step += outline.size() / 20) {
        for (size_t i = step; i < step + outline.size() / 20; ++i) {
            shape.InsertPoint(NJob::NShape::APPEND, outline[i].R, NAngle(outline[i].A), 0.0);
        }
        renderer.UpdateObserver(&shape.C, nullptr);
        renderer.HandleRedraw();
    }
    for (auto _ : state) {
        renderer.UpdateObserver(&job.tray.RightLens.Type, nullptr);
        renderer.HandleRedraw();
    }
}
BENCHMARK(LensFeatureRedrawAfterTrace)->Unit(benchmark::kMillisecond);

// Both lenses side by side, 2000 x 1000 reduced to 1000 x 500, with and without the
// full-size "Image.png".
void SplitViewRedraw(benchmark::State& state)
{
    const QuietStdout quiet;
    const bool writeFile = state.range(0) != 0;
    const std::string file = (std::filesystem::temp_directory_path() / "zandor_bench_Image.png").string();
    Job job;
    NSplitView view(&job.tray, &job.settings, writeFile ? file : std::string());
    for (auto _ : state) {
        view.RedrawFeatures();
    }
    std::filesystem::remove(file);
}
BENCHMARK(SplitViewRedraw)->Arg(0)->Arg(1)->ArgName("image_file")->Unit(benchmark::kMillisecond);

// One whole redraw after an idle second: on a canvas mapped for it, given back after.
void LensRedrawFromIdle(benchmark::State& state)
{
    const QuietStdout quiet;
    Job job;
    N2DGraphics renderer(&job.tray, N2DGraphics::RIGHT_EYE, &job.settings);
    for (auto _ : state) {
        renderer.RequestRedraw();
        renderer.HandleRedraw();
        renderer.Poll(N2DGraphics::CANVAS_KEEP_MS);
    }
}
BENCHMARK(LensRedrawFromIdle)->Unit(benchmark::kMillisecond);

// What the pictures of an idle production page hold: both renderers and the split
// view built and drawn, each renderer on a thread of its own as on the page, then
// idle. The counter is the growth of the resident size in MB.
using ZandorBench::ResidentKilobytes;

void IdlePicturesResident(benchmark::State& state)
{
    const QuietStdout quiet;
    for (auto _ : state) {
        Job job;
        const long before = ResidentKilobytes();
        {
            N2DGraphics right(&job.tray, N2DGraphics::RIGHT_EYE, &job.settings);
            N2DGraphics left(&job.tray, N2DGraphics::LEFT_EYE, &job.settings);
            NSplitView view(&job.tray, &job.settings, std::string());
            for (N2DGraphics* renderer : {&right, &left}) {
                std::thread drawing([renderer] {
                    for (int i = 0; i < 3; ++i) {
                        renderer->RequestRedraw();
                        renderer->HandleRedraw();
                    }
                });
                drawing.join();
            }
            view.RedrawFeatures();
            state.counters["drawing_MB"] = static_cast<double>(ResidentKilobytes() - before) / 1024.0;
            // The renderers' threads find nothing to draw for a second.
            right.Poll(N2DGraphics::CANVAS_KEEP_MS);
            left.Poll(N2DGraphics::CANVAS_KEEP_MS);
            state.counters["held_MB"] = static_cast<double>(ResidentKilobytes() - before) / 1024.0;
        }
    }
}
BENCHMARK(IdlePicturesResident)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
