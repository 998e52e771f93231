#pragma once

#include "pages/NUpdateBundle.h"
#include "utils/NCommandRunner.h"

#include <string>
#include <vector>

// The root-owned step of an update from a stick, and the one command the sudo rule
// allows for a bundle: "zandor-install-bundle BUNDLE", installed root-owned beside
// the program. It runs as root and takes nothing the program checked on trust: it
// reads the bundle with its caller's rights into a folder of its own that only root
// may enter, checks it there as the program does (NUpdateBundle) against the
// install's root-owned keyring, and installs the packages of that copy with apt, in
// their install order. A bundle changed on the stick after any check is refused by
// this one or never read again.
class NBundleInstaller {
public:
    static constexpr const char* PROGRAM_NAME = "zandor-install-bundle";
    static constexpr int EXIT_INSTALLED = 0;
    // Nothing of the bundle was installed.
    static constexpr int EXIT_REFUSED = 1;
    static constexpr int EXIT_USAGE = 2;
    // apt refused a package; those before it are installed.
    static constexpr int EXIT_INSTALL_FAILED = 3;
    // apt is waited for this long before it is stopped, all the bundle's packages
    // together: a dpkg cut off mid-way leaves the system half installed, so the limit
    // only ends one that hangs. A package that finds none of it left is not started.
    static constexpr int APT_LIMIT_MS = 60 * 60 * 1000;
    // What the step takes besides apt at most: the copy of the bundle and its check
    // (unzip and gpgv, each within the command runner's own limit).
    static constexpr int CHECK_MARGIN_MS = 10 * 60 * 1000;
    // How long the whole step may take, and so how long its caller waits for it.
    static constexpr int STEP_LIMIT_MS = APT_LIMIT_MS + CHECK_MARGIN_MS;

    // What the instrument has and the tests replace; nothing of it comes from the
    // command line or the environment, which the caller chooses.
    struct Settings {
        NUpdateBundle::Keyring mKeyring{NUpdateBundle::InstalledKeyring()};
        // Where the private folder is made, never the caller's $TMPDIR.
        std::string mWorkBase = "/tmp";
    };

    NBundleInstaller() : NBundleInstaller(Settings()) {}
    explicit NBundleInstaller(Settings settings);

    // The whole command: exactly one argument, the bundle; returns the exit status
    // and what the check and apt said in output.
    int Run(int argc, const char* const* argv, std::string& output) const;

    // PROGRAM_NAME beside the running program.
    static std::string InstalledPath();
    // The install of one package or version, as root: apt with the same arguments
    // for a bundle's package file and for "zandor-app=<version>".
    static std::vector<std::string> AptInstall(const std::string& what);
    // apt's messages in English whatever the machine's language, so that the program
    // can read the outcome from them.
    static const NCommandEnvironment& AptEnvironment();

private:
    Settings mSettings;
};
