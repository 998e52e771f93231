#pragma once

#include "tests/support/ScratchDir.h"
#include "tracer/NSimulatedBoard.h"
#include "tracer/TraceInterface.h"
#include "utils/NManualTickClock.h"
#include "utils/NScriptedCommandRunner.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MachineTest {

// Polls until the condition holds or the time is up; true when it held.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& content);
// The log file of the category, once the log thread has written the text into it.
bool LogHas(int category, const std::string& text, int timeoutMs = 4000);

// A fresh working folder with "setup/" and "logs/", a scripted command runner (the
// disk sync answers) and the setup system pointed at "./setup/".
class SettingsFolder {
public:
    SettingsFolder();
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

    std::shared_ptr<NScriptedCommandRunner> mRunner = std::make_shared<NScriptedCommandRunner>();

private:
    ZandorTest::ScratchDir mScratch;
};

// The tracer worker started on a fresh core with the simulated board as its link,
// as the machine starts it; stopped and reset before the core goes.
class WorkerOnBoard {
public:
    WorkerOnBoard();
    ~WorkerOnBoard();
    WorkerOnBoard(const WorkerOnBoard&) = delete;
    WorkerOnBoard& operator=(const WorkerOnBoard&) = delete;

    TraceInterface& Worker() { return *TraceInterface::GetInstance(); }
    NSimulatedBoard& Board() { return *mBoard; }
    // How many times the worker has stored the setup record so far.
    size_t CountStores();

private:
    char* mBuffer = nullptr;
    size_t mSize = 0;
    FILE* mOutput = nullptr;
    std::shared_ptr<NSimulatedBoard> mBoard;
};

// The bytes of "setup/Setup.dat"; empty when there is no such file.
std::vector<uint8_t> StoredSetup();

} // namespace MachineTest
