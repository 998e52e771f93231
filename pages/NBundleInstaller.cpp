#include "pages/NBundleInstaller.h"

#include "pages/NUpdateBundle_Language.h"
#include "tracer/TracerText.h"
#include "utils/NThread.h"
#include "utils/NWException.h"

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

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

} // namespace

NBundleInstaller::NBundleInstaller(Settings settings) : mSettings(std::move(settings)) {}

std::string NBundleInstaller::InstalledPath()
{
    return NUpdateBundle::InstalledFile(PROGRAM_NAME);
}

std::vector<std::string> NBundleInstaller::AptInstall(const std::string& what)
{
    return {"/usr/bin/apt", "install", "-y", "--allow-downgrades", what};
}

const NCommandEnvironment& NBundleInstaller::AptEnvironment()
{
    static const NCommandEnvironment environment = {"LC_ALL=C"};
    return environment;
}

int NBundleInstaller::Run(int argc, const char* const* argv, std::string& output) const
{
    if (argc != 2 || argv == nullptr || argv[1] == nullptr || argv[1][0] == '\0') {
        output = Refusal("ERR_USAGE", PROGRAM_NAME).GetStringTranslatedForUI() + "\n";
        return EXIT_USAGE;
    }
    const std::string bundle = argv[1];
    try {
        // The packages live in the checked copy's folder, which goes with this object.
        NUpdateBundle checked(bundle, mSettings.mKeyring, mSettings.mWorkBase);
        const std::vector<std::string> packages = checked.Prepare(&OpenAsCaller);
        // The steady tick: an install may well set the wall clock.
        const int64_t start = NThread::GetTickMs();
        for (const std::string& package : packages) {
            NCommandOptions options;
            options.mEnvironment = AptEnvironment();
            options.mTimeLimit = std::chrono::milliseconds(APT_LIMIT_MS - (NThread::GetTickMs() - start));
            const NCommandResult result = options.mTimeLimit->count() > 0
                                              ? NCommandRunner::Get()->RunWith(AptInstall(package), options)
                                              : NCommandResult{};
            output += result.mOutput;
            if (!result.mStarted || result.mExitCode != 0) {
                const size_t slash = package.rfind('/');
                output += Refusal("ERR_INSTALL", bundle, package.substr(slash + 1)).GetStringTranslatedForUI() + "\n";
                return EXIT_INSTALL_FAILED;
            }
        }
    } catch (const NUtils::NWException& refused) {
        output += refused.GetStringTranslatedForUI() + "\n";
        return EXIT_REFUSED;
    }
    return EXIT_INSTALLED;
}
