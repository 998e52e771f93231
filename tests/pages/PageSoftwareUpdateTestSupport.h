#pragma once

#include "tests/support/FileText.h"
#include "utils/NCommandRunner.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace UpdateTest {

// The runner of the update tests: gpgv, dpkg-deb and dpkg's comparison of versions
// really run (they only read what the test made); every other command is answered
// by the test's script and recorded, so no apt, timedatectl or reboot reaches the
// machine. A command the script does not answer counts as not started.
class UpdateRunner : public NCommandRunner {
public:
    using Script = std::function<bool(const std::vector<std::string>& argv, NCommandResult& result)>;
    // Called before a tool really runs, with its arguments.
    using BeforeReal = std::function<void(const std::vector<std::string>& argv)>;

    NCommandResult Run(const std::vector<std::string>& argv) override;
    NCommandResult RunWith(const std::vector<std::string>& argv, const NCommandOptions& options) override;
    void SetScript(Script script);
    void SetBeforeReal(BeforeReal hook);
    std::vector<std::vector<std::string>> Calls() const;
    // The calls whose program does not really run.
    std::vector<std::vector<std::string>> ScriptedCalls() const;
    // The variables set for every call of this argument vector, in call order.
    std::vector<NCommandEnvironment> EnvironmentsOf(const std::vector<std::string>& argv) const;
    // The time limit asked for every call of this argument vector, in call order.
    std::vector<std::optional<std::chrono::milliseconds>> TimeLimitsOf(const std::vector<std::string>& argv) const;

private:
    mutable std::mutex mLock;
    Script mScript;
    BeforeReal mBeforeReal;
    std::vector<std::vector<std::string>> mCalls;
    std::vector<NCommandOptions> mOptions;
};

NCommandResult Ok(const std::string& output = std::string());
NCommandResult Failed(int status, const std::string& output);

// A signing key made for the tests in a private key store, and its public keyring.
class TestKey {
public:
    TestKey();
    ~TestKey();
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    // Runs tools/make-update-bundle with this key; true on success.
    bool MakeBundle(const std::string& output, const std::vector<std::string>& packages) const;
    const std::string& Keyring() const { return mKeyring; }
    const std::string& Home() const { return mHome; }

private:
    std::string mHome;
    std::string mKeyring;
};

// A Debian package file of the given name and version that installs one small file
// holding payload; true when dpkg-deb built it.
bool MakePackage(const std::string& path, const std::string& name, const std::string& version,
                 const std::string& payload);
// Runs a command line of the test's own (key making, zipping); true on exit 0.
bool Shell(const std::string& line);
using ZandorTest::WriteFile;

} // namespace UpdateTest
