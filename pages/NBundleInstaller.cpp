#include "pages/NBundleInstaller.h"

#include "pages/NUpdateBundle_Language.h"
#include "tracer/TracerText.h"
#include "utils/NThread.h"
#include "utils/NWException.h"

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace {

// The tools of the floor's check, by their absolute paths like every tool the step runs.
constexpr const char* DPKG = "/usr/bin/dpkg";
constexpr const char* DPKG_DEB = "/usr/bin/dpkg-deb";
constexpr const char* APT = "/usr/bin/apt";
constexpr const char* APT_GET = "/usr/bin/apt-get";

// The install's own arguments after program, then what it installs: the plan is
// asked with exactly the arguments the install is run with.
std::vector<std::string> AptCommand(std::vector<std::string> program, const std::vector<std::string>& what)
{
    for (const char* argument : {"install", "-y", "--allow-downgrades"}) {
        program.emplace_back(argument);
    }
    program.insert(program.end(), what.begin(), what.end());
    return program;
}

NUtils::NWException Refusal(const char* key, const std::string& name, const std::string& entry = std::string())
{
    NUtils::NWStringVar variables;
    variables.Set("NAME", name);
    variables.Set("ENTRY", entry);
    return NUtils::NWException(NUtils::NWStringID(TracerText::ClassOf<NUpdateBundle_Language>(), key), variables);
}

bool ReadId(const char* name, unsigned long& value)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

// sudo names whoever asked in SUDO_UID and SUDO_GID, which that caller cannot set.
bool Caller(uid_t& uid, gid_t& gid)
{
    unsigned long user = 0;
    unsigned long group = 0;
    if (!ReadId("SUDO_UID", user) || !ReadId("SUDO_GID", group)) {
        return false;
    }
    uid = static_cast<uid_t>(user);
    gid = static_cast<gid_t>(group);
    return static_cast<unsigned long>(uid) == user && static_cast<unsigned long>(gid) == group;
}

// The bundle is opened with the rights of whoever asked through sudo, so that root
// never reads for them a file they could not read themselves. Run by root itself
// (or by anyone without sudo), the process's own rights open it.
int OpenAsCaller(const std::string& path, int flags)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (::geteuid() != 0 || !Caller(uid, gid) || uid == 0) {
        return ::open(path.c_str(), flags);
    }
    const gid_t ownGroup = ::getegid();
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    if (count < 0 || (count > 0 && ::getgroups(count, groups.data()) != count)) {
        return -1;
    }
    int fd = -1;
    if (::setgroups(0, nullptr) == 0 && ::setegid(gid) == 0 && ::seteuid(uid) == 0) {
        fd = ::open(path.c_str(), flags);
    }
    // Root's rights again for the rest, or the step goes no further.
    if (::seteuid(0) != 0 || ::setegid(ownGroup) != 0 || ::setgroups(groups.size(), groups.data()) != 0) {
        std::abort();
    }
    return fd;
}

// apt as the step runs it, in the step's environment and within the time given, its
// errors (the reason of a failure) collected with what it says.
NCommandResult AptResult(const std::vector<std::string>& argv, std::chrono::milliseconds limit)
{
    NCommandOptions options;
    options.mEnvironment = NBundleInstaller::AptEnvironment();
    options.mTimeLimit = limit;
    options.mCollectErrors = true;
    return NCommandRunner::Get()->RunWith(argv, options);
}

// An install: everything apt says goes to output. True when it installed.
bool RunApt(const std::vector<std::string>& argv, std::chrono::milliseconds limit, std::string& output)
{
    const NCommandResult result = AptResult(argv, limit);
    output += result.mOutput + result.mErrorOutput;
    return result.mStarted && result.mExitCode == 0;
}

// What apt-get's simulation would do to package, from the lines apt-get documents.
struct PackagePlan {
    // One for each line "Inst NAME [INSTALLED] (VERSION RELEASE [ARCHITECTURE])": the
    // installed version is there only when one is.
    std::vector<std::string> mVersions;
    // A line "Remv NAME [INSTALLED]" (or "Purg", for a purge): a package of the
    // install that conflicts with it takes it away, and with it the floor's own step.
    bool mRemoved = false;
};

// NAME carries ":ARCHITECTURE" for another architecture than the machine's, which is
// the package all the same. False when a line of the package's "Inst" gives no
// version, so that a plan in a form not known here is no plan.
bool ReadPlan(const std::string& plan, const std::string& package, PackagePlan& found)
{
    std::istringstream lines(plan);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string action;
        std::string name;
        words >> action >> name;
        if (name != package && name.rfind(package + ":", 0) != 0) {
            continue;
        }
        if (action == "Remv" || action == "Purg") {
            found.mRemoved = true;
            continue;
        }
        if (action != "Inst") {
            continue;
        }
        const size_t open = line.find('(', 5 + name.size());
        const size_t end = open == std::string::npos ? open : line.find_first_of(" )", open + 1);
        if (end == std::string::npos || end == open + 1) {
            return false;
        }
        found.mVersions.push_back(line.substr(open + 1, end - open - 1));
    }
    return true;
}

std::chrono::milliseconds AptTimeLeft(int64_t start)
{
    return std::chrono::milliseconds(NBundleInstaller::APT_LIMIT_MS - (NThread::GetTickMs() - start));
}

} // namespace

NBundleInstaller::NBundleInstaller(Settings settings) : mSettings(std::move(settings)) {}

std::string NBundleInstaller::InstalledPath()
{
    return NUpdateBundle::InstalledFile(PROGRAM_NAME);
}

std::vector<std::string> NBundleInstaller::AptInstall(const std::string& what)
{
    return AptCommand({APT}, {what});
}

std::vector<std::string> NBundleInstaller::AptPlan(const std::vector<std::string>& what)
{
    return AptCommand({APT_GET, "-s"}, what);
}

const NCommandEnvironment& NBundleInstaller::AptEnvironment()
{
    static const NCommandEnvironment environment = {"LC_ALL=C"};
    return environment;
}

bool NBundleInstaller::IsVersionText(const std::string& version)
{
    if (version.empty() || !std::isalnum(static_cast<unsigned char>(version.front()))) {
        return false;
    }
    // apt reads a last "+" or "-" of "zandor-app=VERSION" as what to do with the
    // package (install it, remove it), not as part of the version: "0.1.0+" would be
    // held to the floor as itself and installed as 0.1.0.
    if (version.back() == '+' || version.back() == '-') {
        return false;
    }
    return std::all_of(version.begin(), version.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '~' || c == '-' ||
               c == ':';
    });
}

void NBundleInstaller::FixEnvironment()
{
    std::vector<std::string> kept;
    for (const char* name : {"SUDO_UID", "SUDO_GID"}) {
        if (const char* value = std::getenv(name)) {
            kept.push_back(std::string(name) + "=" + value);
        }
    }
    ::clearenv();
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    ::setenv("LC_ALL", "C", 1);
    for (const std::string& variable : kept) {
        const size_t equals = variable.find('=');
        ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
}

void NBundleInstaller::CheckFloor(const std::string& name, const std::string& version) const
{
    const std::string& floor = mSettings.mVersionFloor;
    if (floor.empty()) {
        throw Refusal("ERR_NO_FLOOR", name, version);
    }
    // dpkg compares a version of bad syntax with a warning only, as if it were
    // valid, and would let it pass the floor: such a version is no version.
    const NCommandResult valid = NCommandRunner::Get()->Run({DPKG, "--validate-version", version});
    if (!valid.mStarted || valid.mExitCode != 0) {
        throw Refusal("ERR_VERSION", name, version);
    }
    // dpkg's own order, the one apt installs by: exit 0 when the comparison holds,
    // 1 when it does not; anything else (a version dpkg cannot read) is no answer.
    const NCommandResult older = NCommandRunner::Get()->Run({DPKG, "--compare-versions", version, "lt", floor});
    if (older.mStarted && older.mExitCode == 1) {
        return;
    }
    if (older.mStarted && older.mExitCode == 0) {
        NUtils::NWStringVar variables;
        variables.Set("NAME", name);
        variables.Set("ENTRY", version);
        variables.Set("FLOOR", floor);
        throw NUtils::NWException(
            NUtils::NWStringID(TracerText::ClassOf<NUpdateBundle_Language>(), "ERR_BELOW_FLOOR"), variables);
    }
    throw Refusal("ERR_VERSION", name, version);
}

void NBundleInstaller::CheckPackage(const std::string& bundle, const std::string& package) const
{
    // The package's own name, from its control file: the file's name says nothing.
    const NCommandResult fields = NCommandRunner::Get()->Run({DPKG_DEB, "--field", package, "Package", "Version"});
    const std::string file = package.substr(package.rfind('/') + 1);
    if (!fields.mStarted || fields.mExitCode != 0) {
        throw Refusal("ERR_PACKAGE_FIELDS", bundle, file);
    }
    std::string name;
    std::string version;
    std::stringstream lines(fields.mOutput);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Package: ", 0) == 0) {
            name = line.substr(9);
        } else if (line.rfind("Version: ", 0) == 0) {
            version = line.substr(9);
        }
    }
    if (name.empty() || version.empty()) {
        throw Refusal("ERR_PACKAGE_FIELDS", bundle, file);
    }
    if (name == APP_PACKAGE) {
        CheckFloor(bundle, version);
    }
}

void NBundleInstaller::CheckPlan(const std::string& name, const std::vector<std::string>& what,
                                 std::chrono::milliseconds limit, std::string& output) const
{
    // A plan apt cannot make (a dependency it cannot meet) says nothing of what an
    // install would do: apt's reason goes to the operator with the refusal.
    const NCommandResult plan = AptResult(AptPlan(what), limit);
    PackagePlan app;
    if (!plan.mStarted || plan.mExitCode != 0 || !ReadPlan(plan.mOutput, APP_PACKAGE, app)) {
        output += plan.mOutput + plan.mErrorOutput;
        throw Refusal("ERR_PLAN", name);
    }
    // An install never takes the application away: without it the instrument has
    // neither its program nor this step to install the next one.
    if (app.mRemoved) {
        throw Refusal("ERR_PLAN_REMOVES", name);
    }
    for (const std::string& version : app.mVersions) {
        CheckFloor(name, version);
    }
}

int NBundleInstaller::Run(int argc, const char* const* argv, std::string& output) const
{
    const bool bundle = argc == 2 && argv != nullptr && argv[1] != nullptr && argv[1][0] != '\0' &&
                        std::string(argv[1]) != ONLINE;
    const bool online = argc == 3 && argv != nullptr && argv[1] != nullptr && std::string(argv[1]) == ONLINE &&
                        argv[2] != nullptr;
    if (!bundle && !online) {
        output = Refusal("ERR_USAGE", PROGRAM_NAME).GetStringTranslatedForUI() + "\n";
        return EXIT_USAGE;
    }
    try {
        return bundle ? InstallBundle(argv[1], output) : InstallOnline(argv[2], output);
    } catch (const NUtils::NWException& refused) {
        output += refused.GetStringTranslatedForUI() + "\n";
        return EXIT_REFUSED;
    }
}

int NBundleInstaller::InstallOnline(const std::string& version, std::string& output) const
{
    if (!IsVersionText(version)) {
        throw Refusal("ERR_VERSION", APP_PACKAGE, version);
    }
    CheckFloor(APP_PACKAGE, version);
    const std::string what = std::string(APP_PACKAGE) + "=" + version;
    const int64_t start = NThread::GetTickMs();
    CheckPlan(APP_PACKAGE, {what}, AptTimeLeft(start), output);
    const std::chrono::milliseconds left = AptTimeLeft(start);
    const bool installed = left.count() > 0 && RunApt(AptInstall(what), left, output);
    return installed ? EXIT_INSTALLED : EXIT_INSTALL_FAILED;
}

int NBundleInstaller::InstallBundle(const std::string& bundle, std::string& output) const
{
    // The packages live in the checked copy's folder, which goes with this object.
    NUpdateBundle checked(bundle, mSettings.mKeyring, mSettings.mWorkBase);
    const std::vector<std::string> packages = checked.Prepare(&OpenAsCaller);
    // Every package is looked at before the first is installed.
    for (const std::string& package : packages) {
        CheckPackage(bundle, package);
    }
    // The steady tick: an install may well set the wall clock.
    const int64_t start = NThread::GetTickMs();
    // apt plans the packages together, since one that depends on another of the
    // bundle has no plan without it; they are then installed one by one, in order.
    CheckPlan(bundle, packages, AptTimeLeft(start), output);
    for (const std::string& package : packages) {
        const std::chrono::milliseconds left = AptTimeLeft(start);
        if (left.count() <= 0 || !RunApt(AptInstall(package), left, output)) {
            const size_t slash = package.rfind('/');
            output += Refusal("ERR_INSTALL", bundle, package.substr(slash + 1)).GetStringTranslatedForUI() + "\n";
            return EXIT_INSTALL_FAILED;
        }
    }
    return EXIT_INSTALLED;
}
