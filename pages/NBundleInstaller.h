#pragma once

#include "pages/NUpdateBundle.h"
#include "utils/NCommandRunner.h"

#include <chrono>
#include <string>
#include <vector>

// The root-owned step of an update, and the one command the sudo rule allows for an
// install: "zandor-install-bundle BUNDLE" for a bundle from a stick and
// "zandor-install-bundle --online VERSION" for a version of the machine's repository,
// installed root-owned beside the program. It runs as root and takes nothing the
// program checked on trust: it reads the bundle with its caller's rights into a
// folder of its own that only root may enter, checks it there as the program does
// (NUpdateBundle) against the install's root-owned keyring, and installs the
// packages of that copy with apt, in their install order. A bundle changed on the
// stick after any check is refused by this one or never read again.
//
// Every past release is signed with the update key, and an older one brings back the
// holes closed since. So the step carries the oldest version of the application
// package it may install (the floor, built in): a bundle whose application package is
// older, or an older version asked for online, is refused before apt runs. So is an
// install whose plan, as apt's simulation of it gives it, would put an older one in
// its place: a package's dependencies may pull one from the repository, and apt is
// allowed to downgrade; and so is one whose plan would remove it, as a package that
// conflicts with it does. Any version at or above the floor may still be installed,
// downgrades included.
class NBundleInstaller {
public:
    static constexpr const char* PROGRAM_NAME = "zandor-install-bundle";
    // The argument that asks for a version of the repository instead of a bundle.
    static constexpr const char* ONLINE = "--online";
    // The package the floor holds for, as its control file names it.
    static constexpr const char* APP_PACKAGE = "zandor-app";
    static constexpr int EXIT_INSTALLED = 0;
    // Nothing of the bundle was installed.
    static constexpr int EXIT_REFUSED = 1;
    static constexpr int EXIT_USAGE = 2;
    // apt refused a package; those before it are installed.
    static constexpr int EXIT_INSTALL_FAILED = 3;
    // apt is waited for this long before it is stopped, its plan and all the bundle's
    // packages together: a dpkg cut off mid-way leaves the system half installed, so
    // the limit only ends one that hangs. A package that finds none of it left is not
    // started.
    static constexpr int APT_LIMIT_MS = 60 * 60 * 1000;
    // What the step takes besides apt at most: the copy of the bundle and its check
    // (gpgv, dpkg-deb and dpkg, each within the command runner's own limit).
    static constexpr int CHECK_MARGIN_MS = 10 * 60 * 1000;
    // How long the whole step may take, and so how long its caller waits for it.
    static constexpr int STEP_LIMIT_MS = APT_LIMIT_MS + CHECK_MARGIN_MS;

    // What the instrument has and the tests replace; nothing of it comes from the
    // command line or the environment, which the caller chooses.
    struct Settings {
        NUpdateBundle::Keyring mKeyring{NUpdateBundle::InstalledKeyring()};
        // Where the private folder is made, never the caller's $TMPDIR.
        std::string mWorkBase = "/tmp";
        // The oldest version of APP_PACKAGE that may be installed; without one
        // nothing is.
        std::string mVersionFloor;
    };

    NBundleInstaller() : NBundleInstaller(Settings()) {}
    explicit NBundleInstaller(Settings settings);

    // The whole command: exactly one argument, the bundle, or ONLINE and a version;
    // returns the exit status and what the check and apt said in output.
    int Run(int argc, const char* const* argv, std::string& output) const;

    // The step's own environment, whatever sudo passed on: a fixed PATH for what apt
    // and dpkg start, the C locale, whose messages the program reads the outcome
    // from, and sudo's names of its caller. Everything else goes.
    static void FixEnvironment();
    // A version as the package system writes one, in the characters the sudo rule
    // takes, that apt reads as a version after "zandor-app=": none that ends in the
    // sign of an action (a "+" or "-").
    static bool IsVersionText(const std::string& version);

    // PROGRAM_NAME beside the running program.
    static std::string InstalledPath();
    // The install of one package or version, as root: apt with the same arguments
    // for a bundle's package file and for "zandor-app=<version>".
    static std::vector<std::string> AptInstall(const std::string& what);
    // The plan of the install of all of them together, with the install's own
    // arguments: apt-get's simulation, whose lines apt-get documents, where apt
    // promises no output for a program to read.
    static std::vector<std::string> AptPlan(const std::vector<std::string>& what);
    // apt's messages in English whatever the machine's language, so that the program
    // can read the outcome from them.
    static const NCommandEnvironment& AptEnvironment();

private:
    int InstallBundle(const std::string& bundle, std::string& output) const;
    int InstallOnline(const std::string& version, std::string& output) const;
    // Throws when version is not one that may be installed.
    void CheckFloor(const std::string& name, const std::string& version) const;
    // Throws when the package file is APP_PACKAGE older than the floor.
    void CheckPackage(const std::string& bundle, const std::string& package) const;
    // Throws when apt's plan for installing what cannot be had or read, or would put
    // APP_PACKAGE below the floor or remove it; name is what the refusal names.
    void CheckPlan(const std::string& name, const std::vector<std::string>& what, std::chrono::milliseconds limit,
                   std::string& output) const;

    Settings mSettings;
};
