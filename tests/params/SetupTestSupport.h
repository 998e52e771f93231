#pragma once

#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"
#include "utils/NObserver.h"
#include "utils/NWException.h"
#include "utils/NLog.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace SetupTest {

inline std::string ReadAll(const std::string& path)
{
    return ZandorTest::ReadFile(path);
}

inline void WriteAll(const std::string& path, const std::string& content)
{
    ZandorTest::WriteFile(path, content);
}

// Polls a condition that another thread makes true.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000)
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

// The log thread writes queued lines once a second.
inline bool LogHas(const std::string& text, int timeoutMs = 3000)
{
    const std::string path = NLog::GetLogFileName(NLog::LOG_SYS);
    return WaitFor([&] { return ReadAll(path).find(text) != std::string::npos; }, timeoutMs);
}

inline std::string SysLog()
{
    return ReadAll(NLog::GetLogFileName(NLog::LOG_SYS));
}

const std::string BOM = "\xEF\xBB\xBF";

// A fresh working folder with "logs/" in it, so that log lines of this test land
// where it looks for them also when several tests share one process.
struct Scratch {
    Scratch() { std::filesystem::create_directories("logs"); }
    ZandorTest::ScratchDir mDir;
};

using ZandorTest::ErrorOf;

// Throws from inside a parameter's notification, as a faulty observer would.
class ThrowingObserver : public NObserver {
public:
    void UpdateObserver(NObservable* /*source*/, void* /*hint*/) override
    {
        throw NUtils::NWException("observer failed");
    }
};

const char* const NAMES[] = {"CR39", "Poly", "Glass"};

// A library as the material library builds it: a root with one parameter group per
// material, each with a name and a value.
struct Library {
    explicit Library(int count)
    {
        for (int i = 0; i < count; ++i) {
            materials.push_back(std::make_unique<Material>(i, &root));
        }
    }
    struct Material {
        Material(int i, NUtils::NParamGroup* parent) : group("Material", parent)
        {
            name.Init(i < 3 ? NAMES[i] : "M" + std::to_string(i), "name");
            speed.Init(10 * i, 0, 1000, "speed");
            group.Add(&name);
            group.Add(&speed);
        }
        NUtils::NParamGroup group;
        NStringParam name;
        NIntParam speed;
    };
    NUtils::NParamGroup root{"materials"};
    std::vector<std::unique_ptr<Material>> materials;
};

} // namespace SetupTest
