/*
 * Answers the command lines of the update tests, either by really running them or from a test's
 * script, and makes the packages, signing key and bundles those tests use. UpdateRunner records
 * the arguments and options of a call before choosing its route, so the queries can report both
 * kinds afterwards. Calls that RunsForReal accepts go to NProcessCommandRunner, the others to the
 * script. The package and key helpers go round the runner: they build shell lines with quoted
 * paths for Shell, so nothing they run appears in Calls().
 */
#include "tests/pages/PageSoftwareUpdateTestSupport.h"

#include "utils/NProcessCommandRunner.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace UpdateTest {

namespace {

// The tools that only read what the test made: the signature check, the reading of a
// package's fields and the checks and comparison of versions. Their bare names run for real as
// well, so that a call that would search PATH finds whatever a test planted there.
bool RunsForReal(const std::vector<std::string>& argv)
{
    if (argv.empty()) {
        return false;
    }
    const std::string& program = argv[0];
    // dpkg is real only for its two version options: {"dpkg", "--compare-versions", ...} runs,
    // while {"dpkg", "-i", "a.deb"} goes to the script. The size check keeps argv[1] in range for
    // a lone "dpkg".
    return program == "unzip" || program == "gpgv" || program == "/usr/bin/gpgv" || program == "dpkg-deb" ||
           program == "/usr/bin/dpkg-deb" ||
           ((program == "dpkg" || program == "/usr/bin/dpkg") && argv.size() > 1 &&
            (argv[1] == "--compare-versions" || argv[1] == "--validate-version"));
}

// The shell expands nothing inside single quotes. A quote in the text has to close them, add an
// escaped quote and open them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

} // namespace

NCommandResult UpdateRunner::Run(const std::vector<std::string>& argv)
{
    return RunWith(argv, NCommandOptions());
}

NCommandResult UpdateRunner::RunWith(const std::vector<std::string>& argv, const NCommandOptions& options)
{
    // Copied under the lock but called after its release, so a script or hook may itself use
    // Calls() or SetScript(), and a slow program holds up no other thread.
    Script script;
    BeforeReal beforeReal;
    {
        const std::lock_guard<std::mutex> hold(mLock);
        // Both lists grow under one lock, so index i means the same call in each; EnvironmentsOf
        // and TimeLimitsOf depend on that.
        mCalls.push_back(argv);
        mOptions.push_back(options);
        script = mScript;
        beforeReal = mBeforeReal;
    }
    if (RunsForReal(argv)) {
        if (beforeReal) {
            beforeReal(argv);
        }
        return NProcessCommandRunner().RunWith(argv, options);
    }
    NCommandResult result;
    // When the script returns false, anything it already wrote into result is dropped.
    if (!script || !script(argv, result)) {
        return NCommandResult{};
    }
    // As with a real program, what a command writes to its standard error reaches the
    // caller only when it asked to collect it.
    if (!options.mCollectErrors && !result.mErrorOutput.empty()) {
        std::fputs(result.mErrorOutput.c_str(), stderr);
        result.mErrorOutput.clear();
    }
    return result;
}

void UpdateRunner::SetScript(Script script)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mScript = std::move(script);
}

void UpdateRunner::SetBeforeReal(BeforeReal hook)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mBeforeReal = std::move(hook);
}

std::vector<std::vector<std::string>> UpdateRunner::Calls() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mCalls;
}

// The whole vector must match, so a call with one more argument is not counted, and a call made
// twice gives two entries.
std::vector<NCommandEnvironment> UpdateRunner::EnvironmentsOf(const std::vector<std::string>& argv) const
{
    const std::lock_guard<std::mutex> hold(mLock);
    std::vector<NCommandEnvironment> found;
    for (size_t i = 0; i < mCalls.size(); ++i) {
        if (mCalls[i] == argv) {
            found.push_back(mOptions[i].mEnvironment);
        }
    }
    return found;
}

std::vector<std::optional<std::chrono::milliseconds>> UpdateRunner::TimeLimitsOf(const std::vector<std::string>& argv) const
{
    const std::lock_guard<std::mutex> hold(mLock);
    std::vector<std::optional<std::chrono::milliseconds>> found;
    for (size_t i = 0; i < mCalls.size(); ++i) {
        if (mCalls[i] == argv) {
            found.push_back(mOptions[i].mTimeLimit);
        }
    }
    return found;
}

std::vector<std::vector<std::string>> UpdateRunner::ScriptedCalls() const
{
    // Calls() takes mLock itself and returns a copy, so the lock must not be held here.
    std::vector<std::vector<std::string>> scripted;
    for (const auto& call : Calls()) {
        if (!RunsForReal(call)) {
            scripted.push_back(call);
        }
    }
    return scripted;
}

NCommandResult Ok(const std::string& output)
{
    NCommandResult result;
    result.mStarted = true;
    result.mExitCode = 0;
    result.mOutput = output;
    return result;
}

NCommandResult Failed(int status, const std::string& output)
{
    // Starting from Ok keeps mStarted true: the program ran and exited with status, unlike a
    // command the script left unanswered.
    NCommandResult result = Ok(output);
    result.mExitCode = status;
    return result;
}

bool MakePackage(const std::string& path, const std::string& name, const std::string& version,
                 const std::string& payload)
{
    // The tree stands beside the package, /tmp/a.deb.tree for /tmp/a.deb, and is removed first so
    // that leftovers of an earlier build cannot get into this one.
    const std::string tree = path + ".tree";
    if (!Shell("rm -rf " + Quoted(tree) + " && mkdir -p " + Quoted(tree + "/DEBIAN") + " " +
               Quoted(tree + "/usr/share/" + name))) {
        return false;
    }
    WriteFile(tree + "/DEBIAN/control", "Package: " + name + "\nVersion: " + version +
                                            "\nArchitecture: all\nMaintainer: Test <test@example.invalid>\n"
                                            "Description: a package of the update tests\n");
    WriteFile(tree + "/usr/share/" + name + "/payload", payload);
    // The result is kept over the cleanup, so the return value speaks of the build alone. The
    // owner option records root as owner of the files without the test running as root.
    const bool built = Shell("dpkg-deb --root-owner-group -Znone --build " + Quoted(tree) + " " + Quoted(path) +
                             " >/dev/null");
    Shell("rm -rf " + Quoted(tree));
    return built;
}

bool Shell(const std::string& line)
{
    return std::system(line.c_str()) == 0;
}

TestKey::TestKey()
{
    // Short and private: gpg-agent puts its sockets here.
    char folder[] = "/tmp/zgpgXXXXXX";
    if (mkdtemp(folder) == nullptr) {
        throw std::runtime_error("no key folder");
    }
    mHome = folder;
    mKeyring = mHome + "/update-keyring.gpg";
    const std::string home = "--homedir " + Quoted(mHome);
    if (!Shell("gpg --batch --quiet " + home +
               " --passphrase '' --quick-generate-key 'Zandor Update Test <update@example.invalid>' ed25519 sign "
               "never 2>/dev/null") ||
        !Shell("gpg --batch --quiet " + home + " --export --output " + Quoted(mKeyring) + " 2>/dev/null")) {
        throw std::runtime_error("no test key");
    }
}

TestKey::~TestKey()
{
    // The agent is found through its home folder, so it is stopped before that folder goes.
    Shell("gpgconf --homedir " + Quoted(mHome) + " --kill gpg-agent 2>/dev/null");
    Shell("rm -rf " + Quoted(mHome));
}

bool TestKey::MakeBundle(const std::string& output, const std::vector<std::string>& packages) const
{
    std::string line = std::string("bash ") + ZANDOR_SOURCE_DIR + "/tools/make-update-bundle --homedir " +
                       Quoted(mHome) + " " + Quoted(output);
    for (const std::string& package : packages) {
        line += " " + Quoted(package);
    }
    return Shell(line + " >/dev/null 2>&1");
}

} // namespace UpdateTest
