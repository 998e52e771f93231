#pragma once

#include "tests/support/ErrorOf.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"
#include "utils/NLog.h"
#include "utils/NWException.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace ProcessTest {

inline std::string ReadAll(const std::string& path)
{
    return ZandorTest::ReadFile(path);
}

inline void WriteAll(const std::string& path, const std::string& content)
{
    ZandorTest::WriteFile(path, content);
}

inline bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 4000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The log thread appends queued lines once a second.
inline bool LogHas(NLog::LOG_CATEGORY category, const std::string& text, int timeoutMs = 4000)
{
    const std::string path = NLog::GetLogFileName(category);
    return WaitFor([&] { return ReadAll(path).find(text) != std::string::npos; }, timeoutMs);
}

// The default files as the tree ships them.
inline std::string ShippedDefaults()
{
    return ZANDOR_DEFAULTS_DIR;
}

// A fixture folder of this test program (tests/process/data/name).
inline std::string Fixture(const std::string& name)
{
    return ZandorTest::DataPath(name);
}

// Copies a folder's files (and sub-folders) to a folder of the working folder.
inline void CopyFolder(const std::string& from, const std::string& to)
{
    std::filesystem::create_directories(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive |
                                        std::filesystem::copy_options::overwrite_existing);
}

// A fresh working folder with "logs/", "setup/" and "defaults/".
struct Scratch {
    Scratch()
    {
        std::filesystem::create_directories("logs");
        std::filesystem::create_directories("setup");
        std::filesystem::create_directories("defaults");
    }
    ZandorTest::ScratchDir mDir;
};

using ZandorTest::ErrorOf;

} // namespace ProcessTest
