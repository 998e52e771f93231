// Speed of the DCS codec: the CRC, and writing and parsing a full two-eye job whose
// 1000-point traces travel in each trace format. The codec's goals are ratios to the
// CRC over the same bytes, taken in one run so that the machine's speed drops out:
// see the counters ParseToCrc and WriteToCrc (goal: at most 5 each).

#include "dcs/NDcsElement.h"
#include "dcs/NDcsPacket.h"
#include "job/NTray.h"
#include "utils/NIoStream.h"
#include "utils/NLog.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Quiet()
{
    NDcsElement::SetConsoleEcho(false);
    NLog::mMinLogLevel = 0;
}

// Uneven, so that every trace carries its angles too.
void Trace(NJob::NShape& shape, double radius)
{
    shape.ClearPoints();
    for (int i = 0; i < 1000; ++i) {
        const double degrees = i * 0.36 + (i % 2 == 0 ? 0.0 : 0.1);
        shape.InsertPoint(NJob::NShape::APPEND, radius + 5.0 * std::sin(i * 0.01), NAngle::FromDegrees(degrees), 0.0);
    }
}

// A two-eye job as the store step writes it.
struct Job {
    Job()
    {
        Quiet();
        tray.Number.SetValue("12345");
        tray.Frame.DBL.SetValue(18.0);
        Trace(tray.Frame.RightEye.EdgeTrace, 25.0);
        Trace(tray.Frame.LeftEye.EdgeTrace, 24.0);
        tray.RightLens.EdgeShape.UpdateFromFrame();
        tray.LeftLens.EdgeShape.UpdateFromFrame();
    }
    std::unique_ptr<NDcsPacket> Packet(int format) const
    {
        auto packet = std::make_unique<NDcsPacket>();
        packet->SetTraceFormat(format);
        packet->Parse(tray, true);
        return packet;
    }
    NJob::NTray tray;
};

Job& TheJob()
{
    static Job job;
    return job;
}

std::unique_ptr<NDcsPacket> Received(const std::string& frame)
{
    auto stream = std::make_shared<NUtils::NInputStream>();
    stream->Write(frame);
    auto packet = std::make_unique<NDcsPacket>();
    packet->RecvPacket(stream);
    return packet;
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void BM_Crc1MB(benchmark::State& state)
{
    const std::string bytes(1024 * 1024, 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(NDcsPacket::ComputeCRC(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Crc1MB);

// Tray to framed bytes: the job writer, the trace encoders and the framing.
void BM_WriteJob(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string frame = TheJob().Packet(format)->GetFrame();
        bytes = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteJob)->DenseRange(1, 4);

// Framed bytes to a tray: receive and check the packet, then read the job.
void BM_ParseJob(benchmark::State& state)
{
    const std::string frame = TheJob().Packet(static_cast<int>(state.range(0)))->GetFrame();
    NJob::NTray tray;
    for (auto _ : state) {
        const auto packet = Received(frame);
        benchmark::DoNotOptimize(packet->IsValid());
        tray.ClearData(false);
        packet->Parse(&tray);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_ParseJob)->DenseRange(1, 4);

// The packet codec against the CRC over the same frame, in one run: parsing is taking
// the frame out of a stream, decoding its records and checking its CRC; writing is
// framing the records with their CRC.
void BM_PacketToCrc(benchmark::State& state)
{
    const auto built = TheJob().Packet(static_cast<int>(state.range(0)));
    const std::string frame = built->GetFrame();
    Clock::duration crc{};
    Clock::duration parse{};
    Clock::duration write{};
    for (auto _ : state) {
        // The transport's part: the bytes arrive in the input stream.
        auto stream = std::make_shared<NUtils::NInputStream>();
        stream->Write(frame);
        NDcsPacket packet;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(NDcsPacket::ComputeCRC(frame.data(), frame.size()));
        const auto crcDone = Clock::now();
        packet.RecvPacket(stream);
        benchmark::DoNotOptimize(packet.IsValid());
        const auto parseDone = Clock::now();
        const std::string again = built->GetFrame();
        benchmark::DoNotOptimize(again.data());
        const auto writeDone = Clock::now();
        crc += crcDone - start;
        parse += parseDone - crcDone;
        write += writeDone - parseDone;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ParseToCrc"] = Seconds(parse) / Seconds(crc);
    state.counters["WriteToCrc"] = Seconds(write) / Seconds(crc);
    state.counters["ParseMicroseconds"] = Seconds(parse) / runs * 1e6;
    state.counters["FrameBytes"] = static_cast<double>(frame.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_PacketToCrc)->DenseRange(1, 4);

// This thread's processor time: on a loaded machine the wall clock also counts the
// time other programs had the core.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A job from the link into the tray against the CRC over the same frame, in one run:
// the frame taken out of the stream and checked, the tray emptied and the job read,
// with every rule the tray runs on it (goal: at most 2 ms, TrayMilliseconds).
void BM_JobToTrayToCrc(benchmark::State& state)
{
    const std::string frame = TheJob().Packet(static_cast<int>(state.range(0)))->GetFrame();
    NJob::NTray tray;
    double crc = 0.0;
    double read = 0.0;
    for (auto _ : state) {
        auto stream = std::make_shared<NUtils::NInputStream>();
        stream->Write(frame);
        NDcsPacket packet;
        const double start = ThreadSeconds();
        benchmark::DoNotOptimize(NDcsPacket::ComputeCRC(frame.data(), frame.size()));
        const double crcDone = ThreadSeconds();
        packet.RecvPacket(stream);
        benchmark::DoNotOptimize(packet.IsValid());
        tray.ClearData(false);
        packet.Parse(&tray);
        const double readDone = ThreadSeconds();
        crc += crcDone - start;
        read += readDone - crcDone;
    }
    state.counters["TrayToCrc"] = read / crc;
    state.counters["TrayMilliseconds"] = read / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_JobToTrayToCrc)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

} // namespace
