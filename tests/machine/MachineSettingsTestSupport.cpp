/*
 * Sets up the surroundings that settings tests share and offers polling helpers for results that
 * other threads produce. SettingsFolder prepares folders and the command runner; WorkerOnBoard
 * starts the tracer worker on a simulated board and catches the core's printed output in memory,
 * where CountStores searches it. Both change process-wide state, so the objects have to live as
 * long as the code under test uses it.
 */
#include "tests/machine/MachineSettingsTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/WaitUntil.h"

#include "params/NSetupSystem.h"
#include "tracer/CommonTrace.h"
#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "utils/NLog.h"
#include "utils/NProcessState.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace MachineTest {

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return ZandorTest::WaitUntil(condition, std::chrono::milliseconds(timeoutMs));
}

std::string ReadAll(const std::string& path)
{
    return ZandorTest::ReadFile(path);
}

void WriteAll(const std::string& path, const std::string& content)
{
    ZandorTest::WriteFile(path, content);
}

bool LogHas(int category, const std::string& text, int timeoutMs)
{
    const std::string path = NLog::GetLogFileName(static_cast<NLog::LOG_CATEGORY>(category));
    // The log is written by another thread, so the whole file is read again on each poll until the
    // text turns up or the time is over.
    return WaitUntil([&] { return ReadAll(path).find(text) != std::string::npos; }, timeoutMs);
}

// The scratch folder is a member and thus exists before this body runs, so the relative paths land
// in it.
SettingsFolder::SettingsFolder()
{
    std::filesystem::create_directories("setup");
    std::filesystem::create_directories("logs");
    mRunner->SetOutput({"/usr/bin/sync"}, "");
    NCommandRunner::Install(mRunner);
    NSetupSystem::GetSetup()->mBaseFolder = "./setup/";
}

// The stream stores its buffer address and length in mBuffer and mSize. Both are declared before
// mOutput, so their null and zero are set before the stream opens and cannot overwrite its values
// later.
WorkerOnBoard::WorkerOnBoard() : mOutput(open_memstream(&mBuffer, &mSize)), mBoard(std::make_shared<NSimulatedBoard>())
{
    SetCoreOutput(mOutput);
    SPI_InstallBoardLink(mBoard);
    gTraceFolderRoot = std::filesystem::current_path().string() + "/";
    TraceInterface& worker = Worker();
    worker.mSimulation = false;
    worker.mStartFlag.store(true);
    worker.mStopFlag.store(false);
    // Output, board link, folder and flags are all set before this, because the worker's thread
    // uses them from here on.
    worker.Resume();
    WaitUntil([&worker] { return worker.mInitialisedFlag.load(); });
}

WorkerOnBoard::~WorkerOnBoard()
{
    // The worker's thread runs the core, which prints into this object's stream: the
    // tracer floor comes back to its first state, the worker stopped first, before it
    // goes.
    NProcessState::ResetFloor(NProcessState::TRACER);
    // Closing still writes to the buffer, so it comes before the free; the memory of
    // open_memstream belongs to the caller.
    std::fclose(mOutput);
    std::free(mBuffer);
}

size_t WorkerOnBoard::CountStores()
{
    // mBuffer and mSize are up to date only after a flush.
    std::fflush(mOutput);
    const std::string text(mBuffer, mSize);
    const std::string marker = "TracerInterface::Command";
    size_t count = 0;
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        ++count;
    }
    return count;
}

std::vector<uint8_t> StoredSetup()
{
    std::ifstream file("setup/Setup.dat", std::ios::binary);
    // Reads raw bytes without skipping whitespace. A file that did not open gives an iterator
    // equal to the end, hence an empty vector.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace MachineTest
