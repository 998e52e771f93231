#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NListParam.h"
#include "params/NStringParam.h"
#include "utils/NObserver.h"

#include <benchmark/benchmark.h>

#include <string>

// What a parameter's set and get cost on one thread, with nobody else touching it: the
// price every cycle step and every page refresh pays for a parameter that other threads
// may also read. Each set changes the value, so the observer is called every time.

namespace {

class CountingObserver : public NObserver {
public:
    void UpdateObserver(NObservable*, void*) override { ++mCalls; }
    long mCalls = 0;
};

void BM_IntSetGet(benchmark::State& state)
{
    NIntParam param;
    param.Init(0, -1000000, 1000000, "Int");
    CountingObserver observer;
    param.AddObserver(&observer);
    int value = 0;
    for (auto _ : state) {
        param.SetValue(++value & 0xFFFF);
        benchmark::DoNotOptimize(param.GetValue());
    }
    param.RemoveObserver(&observer);
}
BENCHMARK(BM_IntSetGet);

void BM_IntGet(benchmark::State& state)
{
    NIntParam param;
    param.Init(7, 0, 100, "Int");
    for (auto _ : state) {
        benchmark::DoNotOptimize(param.GetValue());
    }
}
BENCHMARK(BM_IntGet);

void BM_DoubleSetGet(benchmark::State& state)
{
    NDoubleParam param;
    param.Init(0.0, -1e9, 1e9, "Double");
    CountingObserver observer;
    param.AddObserver(&observer);
    double value = 0.0;
    for (auto _ : state) {
        value += 0.5;
        param.SetValue(value);
        benchmark::DoNotOptimize(param.GetValue());
    }
    param.RemoveObserver(&observer);
}
BENCHMARK(BM_DoubleSetGet);

void BM_StringSetGet(benchmark::State& state)
{
    NStringParam param;
    param.Init("", "Text");
    CountingObserver observer;
    param.AddObserver(&observer);
    // Two texts longer than the small-string buffer, so both set and get copy on the heap.
    const std::string texts[2] = {std::string(40, 'a'), std::string(40, 'b')};
    int i = 0;
    for (auto _ : state) {
        param.SetValue(texts[++i & 1]);
        benchmark::DoNotOptimize(param.GetValue());
    }
    param.RemoveObserver(&observer);
}
BENCHMARK(BM_StringSetGet);

void BM_ListSelectGet(benchmark::State& state)
{
    NListParam param;
    for (int id = 1; id <= 8; ++id) {
        param.AddItem("Item " + std::to_string(id), "", id);
    }
    CountingObserver observer;
    param.AddObserver(&observer);
    int id = 0;
    for (auto _ : state) {
        param.GoToID(1 + (++id & 7));
        benchmark::DoNotOptimize(param.GetId());
    }
    param.RemoveObserver(&observer);
}
BENCHMARK(BM_ListSelectGet);

void BM_IntToString(benchmark::State& state)
{
    NIntParam param;
    param.Init(12345, 0, 100000, "Int");
    for (auto _ : state) {
        benchmark::DoNotOptimize(param.ToString());
    }
}
BENCHMARK(BM_IntToString);

} // namespace
