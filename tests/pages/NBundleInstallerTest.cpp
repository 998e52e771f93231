// The root-owned install step of a bundle from a stick, with apt scripted: it takes
// one argument, reads the bundle into a private folder, checks it there itself and
// installs only the packages of its own checked copy.
#include "pages/NBundleInstaller.h"
#include "tests/pages/PageSoftwareUpdateTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SelfProgram.h"
#include "utils/NManualTickClock.h"
#include "utils/NProcessCommandRunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;
using UpdateTest::WriteFile;
using ZandorTest::ReadFile;

namespace {

// The floor the package builds into its step, as package/version-floor holds it.
std::string PackageFloor()
{
    std::ifstream file(std::string(ZANDOR_SOURCE_DIR) + "/package/version-floor");
    std::string floor;
    std::getline(file, floor);
    return floor;
}

class NBundleInstallerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { mKey = std::make_unique<UpdateTest::TestKey>(); }
    static void TearDownTestSuite() { mKey.reset(); }

    NBundleInstallerTest()
    {
        NCommandRunner::Install(mRunner);
        fs::create_directories("debs");
        fs::create_directories("stick");
        fs::create_directories("work");
        for (const auto& package : {std::pair<const char*, const char*>{"zandor-app", "1.6.1"},
                                    {"pemberly", "3"}, {"drossel", "2"}, {"libalpha", "1"}}) {
            mPackages.push_back(Package(package.first, package.second));
        }
        mBundle = fs::absolute("stick/zandor-app-1.6.1.zip").string();
        // apt answers every install and notes what the package file held right then;
        // its plan, unless a test gives one, installs what it is asked for.
        mScript = [this](const Argv& argv, NCommandResult& result) {
            if (IsPlan(argv)) {
                mPlans.push_back(argv);
                result = mPlan ? mPlan(argv) : UpdateTest::Ok(PlanOf(argv));
                return true;
            }
            if (argv.size() != 5 || argv[1] != "install") {
                return false;
            }
            mInstalled.emplace_back(argv[4], ReadFile(argv[4]));
            if (mOnInstall) {
                mOnInstall(argv);
            }
            result = !mFailing.empty() && argv[4].find(mFailing) != std::string::npos
                         ? UpdateTest::Failed(100, "E: Sub-process /usr/bin/dpkg returned an error code (1)\n")
                         : UpdateTest::Ok("Setting up " + fs::path(argv[4]).filename().string() + "\n");
            return true;
        };
        mRunner->SetScript(mScript);
    }

    // A real package file, since the step reads each package's name and version.
    static std::string Package(const std::string& name, const std::string& version,
                               const std::string& file = std::string())
    {
        const std::string path =
            fs::absolute("debs/" + (file.empty() ? name + "_" + version + "_arm64.deb" : file)).string();
        EXPECT_TRUE(UpdateTest::MakePackage(path, name, version, "signed " + name));
        return path;
    }
    static bool IsPlan(const Argv& argv)
    {
        const size_t prefix = NBundleInstaller::AptPlan({}).size();
        return argv.size() > prefix && argv == NBundleInstaller::AptPlan(Argv(argv.begin() + prefix, argv.end()));
    }
    // What apt-get's simulation says of installing what it is asked for, as it writes it.
    static std::string PlanOf(const Argv& argv)
    {
        std::string plan = "Reading package lists...\n";
        for (auto what = argv.begin() + NBundleInstaller::AptPlan({}).size(); what != argv.end(); ++what) {
            const size_t equals = what->find('=');
            if (equals != std::string::npos) {
                plan += "Inst " + what->substr(0, equals) + " (" + what->substr(equals + 1) + " stable [all])\n";
                continue;
            }
            const NCommandResult fields = NProcessCommandRunner().Run({"/usr/bin/dpkg-deb", "--field", *what, "Package",
                                                                       "Version"});
            std::map<std::string, std::string> field;
            std::istringstream lines(fields.mOutput);
            for (std::string line; std::getline(lines, line);) {
                const size_t colon = line.find(": ");
                if (colon != std::string::npos) {
                    field[line.substr(0, colon)] = line.substr(colon + 2);
                }
            }
            plan += "Inst " + field["Package"] + " (" + field["Version"] + " local-deb [all])\n";
        }
        return plan;
    }
    // What the test made as the given file of a bundle.
    static std::string Original(const std::string& installed)
    {
        return ReadFile("debs/" + fs::path(installed).filename().string());
    }

    NBundleInstaller Step() const
    {
        NBundleInstaller::Settings settings;
        settings.mVersionFloor = mFloor;
        // The test's keyring belongs to whoever runs the test, as the instrument's to root.
        settings.mKeyring = NUpdateBundle::Keyring(mKey->Keyring(), ::getuid());
        settings.mWorkBase = fs::absolute("work").string();
        return NBundleInstaller(settings);
    }
    int Run(const Argv& arguments)
    {
        std::vector<const char*> argv = {NBundleInstaller::PROGRAM_NAME};
        for (const std::string& argument : arguments) {
            argv.push_back(argument.c_str());
        }
        argv.push_back(nullptr);
        mOutput.clear();
        return Step().Run(static_cast<int>(argv.size() - 1), argv.data(), mOutput);
    }
    std::vector<std::string> InstalledNames() const
    {
        std::vector<std::string> names;
        for (const auto& installed : mInstalled) {
            names.push_back(fs::path(installed.first).filename().string());
        }
        return names;
    }
    std::vector<NCommandEnvironment> AptEnvironments() const
    {
        std::vector<NCommandEnvironment> found;
        for (const auto& installed : mInstalled) {
            for (const NCommandEnvironment& environment :
                 mRunner->EnvironmentsOf(NBundleInstaller::AptInstall(installed.first))) {
                found.push_back(environment);
            }
        }
        return found;
    }

    static std::unique_ptr<UpdateTest::TestKey> mKey;
    ZandorTest::ScratchDir mScratch;
    std::shared_ptr<UpdateTest::UpdateRunner> mRunner = std::make_shared<UpdateTest::UpdateRunner>();
    std::vector<std::string> mPackages;
    std::string mBundle;
    std::string mOutput;
    std::string mFailing;
    std::function<void(const Argv&)> mOnInstall;
    // apt's answer to a plan instead of the plain one.
    std::function<NCommandResult(const Argv&)> mPlan;
    std::vector<Argv> mPlans;
    UpdateTest::UpdateRunner::Script mScript;
    std::vector<std::pair<std::string, std::string>> mInstalled;
    std::string mFloor = "1.0.0";
};

std::unique_ptr<UpdateTest::TestKey> NBundleInstallerTest::mKey;

TEST_F(NBundleInstallerTest, AGoodBundleIsInstalledFromTheStepsOwnCopyInInstallOrder)
{
    ASSERT_TRUE(mKey->MakeBundle(mBundle, mPackages));
    EXPECT_EQ(Run({mBundle}), NBundleInstaller::EXIT_INSTALLED) << mOutput;
    EXPECT_EQ(InstalledNames(), (std::vector<std::string>{"libalpha_1_arm64.deb", "drossel_2_arm64.deb",
                                                          "pemberly_3_arm64.deb", "zandor-app_1.6.1_arm64.deb"}));
    const std::string work = fs::absolute("work").string() + "/zandor-update-";
    for (const auto& installed : mInstalled) {
        // apt is given the checked copy in the step's private folder, never the stick's.
        EXPECT_EQ(installed.first.rfind(work, 0), 0u) << installed.first;
        EXPECT_EQ(installed.second, Original(installed.first));
    }
    EXPECT_EQ(AptEnvironments(), std::vector<NCommandEnvironment>(4, NCommandEnvironment{"LC_ALL=C"}));
    EXPECT_NE(mOutput.find("Setting up zandor-app_1.6.1_arm64.deb"), std::string::npos) << mOutput;
    // The private folder goes with the step.
    EXPECT_TRUE(fs::is_empty("work"));
}

// The step's private folder, like the program's, is its owner's alone.
TEST_F(NBundleInstallerTest, ThePrivateFolderIsTheStepsAlone)
{
    ASSERT_TRUE(mKey->MakeBundle(mBundle, mPackages));
    mOnInstall = [this](const Argv& argv) {
        const fs::path folder = fs::path(argv[4]).parent_path().parent_path();
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(info.st_uid, ::geteuid());
        mOnInstall = nullptr;
    };
    EXPECT_EQ(Run({mBundle}), NBundleInstaller::EXIT_INSTALLED) << mOutput;
}

TEST_F(NBundleInstallerTest, AnUnsignedWronglySignedOrUnreadableBundleInstallsNothing)
{
    ASSERT_TRUE(mKey->MakeBundle("signed.zip", mPackages));
    ASSERT_TRUE(UpdateTest::Shell("rm -rf tree && mkdir tree && cd tree && unzip -q ../signed.zip && "
                                  "rm zandor-app/SHA256SUMS.sig && zip -q -r " + fs::absolute("stick/unsigned.zip").string() +
                                  " zandor-app"));
    UpdateTest::TestKey other;
    ASSERT_TRUE(other.MakeBundle("stick/foreign.zip", mPackages));
    WriteFile("stick/broken.zip", "PK not really");
    fs::create_directories("stick/folder.zip");
    ASSERT_EQ(::mkfifo("stick/pipe.zip", 0600), 0);
    const struct {
        const char* name;
        const char* refusal;
    } cases[] = {
        {"unsigned.zip", "carries no signed checksum list"},
        {"foreign.zip", "does not check with the installed key"},
        {"broken.zip", "cannot be read"},
        {"folder.zip", "cannot be read"},
        {"pipe.zip", "cannot be read"},
        {"missing.zip", "cannot be read"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run({fs::absolute(std::string("stick/") + c.name).string()}), NBundleInstaller::EXIT_REFUSED)
            << c.name;
        EXPECT_NE(mOutput.find(c.refusal), std::string::npos) << c.name << ": " << mOutput;
    }
    EXPECT_TRUE(mInstalled.empty());
    EXPECT_TRUE(fs::is_empty("work"));
}

// The program checked the bundle before it asked for the step; whatever the stick
// holds after that is either refused by the step's own check or never read again.
TEST_F(NBundleInstallerTest, ABundleSwappedAfterACheckIsRefusedOrNeverReadAgain)
{
    ASSERT_TRUE(mKey->MakeBundle(mBundle, mPackages));
    UpdateTest::TestKey other;
    WriteFile("debs/evil_1_arm64.deb", "evil");
    ASSERT_TRUE(other.MakeBundle("evil.zip", {fs::absolute("debs/evil_1_arm64.deb").string()}));
    const auto swap = [this] { fs::copy_file("evil.zip", mBundle, fs::copy_options::overwrite_existing); };

    // Swapped while the step checks its copy, and again while apt installs it.
    mRunner->SetBeforeReal([&](const Argv& argv) {
        if (argv[0] == NUpdateBundle::GPGV) {
            swap();
        }
    });
    mOnInstall = [&](const Argv&) { swap(); };
    EXPECT_EQ(Run({mBundle}), NBundleInstaller::EXIT_INSTALLED) << mOutput;
    ASSERT_EQ(mInstalled.size(), 4u);
    for (const auto& installed : mInstalled) {
        EXPECT_EQ(installed.second, Original(installed.first));
    }

    // Swapped after the program's check and before the step: the step's check refuses it.
    mRunner->SetBeforeReal(nullptr);
    mOnInstall = nullptr;
    mInstalled.clear();
    swap();
    EXPECT_EQ(Run({mBundle}), NBundleInstaller::EXIT_REFUSED);
    EXPECT_NE(mOutput.find("does not check with the installed key"), std::string::npos) << mOutput;
    EXPECT_TRUE(mInstalled.empty());
}

TEST_F(NBundleInstallerTest, APackageAptRefusesEndsTheInstallWithItsName)
{
    ASSERT_TRUE(mKey->MakeBundle(mBundle, mPackages));
    mFailing = "drossel";
    EXPECT_EQ(Run({mBundle}), NBundleInstaller::EXIT_INSTALL_FAILED);
    EXPECT_EQ(InstalledNames(), (std::vector<std::string>{"libalpha_1_arm64.deb", "drossel_2_arm64.deb"}));
    EXPECT_NE(mOutput.find("E: Sub-process /usr/bin/dpkg returned an error code (1)"), std::string::npos) << mOutput;
    EXPECT_NE(mOutput.find("The package drossel_2_arm64.deb of the update bundle " + mBundle + " was not installed."),
              std::string::npos)
        << mOutput;
    EXPECT_TRUE(fs::is_empty("work"));
}

// apt's hour is the whole bundle's: each package is given what is left of it, so that
// the step ends within the time its caller waits for it, and a package that finds
// nothing left is not started.
TEST_F(NBundleInstallerTest, ThePackagesShareAptsHourAndNoneStartsAfterIt)
{
    ASSERT_TRUE(mKey->MakeBundle(mBundle, mPackages));
    const auto clock = std::make_shared<NManualTickClock>();
    NTickClock::Install(clock);
    // Each install takes 25 minutes.
    mOnInstall = [&clock](const Argv&) { clock->AdvanceMs(25 * 60 * 1000); };
    EXPECT_EQ(Run({mBundle}), NBundleInstaller::EXIT_INSTALL_FAILED);
    EXPECT_EQ(InstalledNames(), (std::vector<std::string>{"libalpha_1_arm64.deb", "drossel_2_arm64.deb",
                                                          "pemberly_3_arm64.deb"}));
    using std::chrono::minutes;
    const std::vector<std::chrono::milliseconds> expected = {minutes(60), minutes(35), minutes(10)};
    std::vector<std::chrono::milliseconds> given;
    for (const auto& installed : mInstalled) {
        for (const auto& limit : mRunner->TimeLimitsOf(NBundleInstaller::AptInstall(installed.first))) {
            ASSERT_TRUE(limit.has_value()) << installed.first;
            given.push_back(*limit);
        }
    }
    EXPECT_EQ(given, expected);
    EXPECT_NE(mOutput.find("The package zandor-app_1.6.1_arm64.deb of the update bundle " + mBundle +
                           " was not installed."),
              std::string::npos)
        << mOutput;
    EXPECT_LT(NBundleInstaller::APT_LIMIT_MS, NBundleInstaller::STEP_LIMIT_MS);
    NTickClock::Install(nullptr);
}

TEST_F(NBundleInstallerTest, TheStepTakesExactlyOneArgument)
{
    ASSERT_TRUE(mKey->MakeBundle(mBundle, mPackages));
    for (const Argv& arguments : {Argv{}, Argv{""}, Argv{mBundle, mBundle}, Argv{"-o", mBundle}, Argv{"--online"},
                                  Argv{"--online", "1.6.1", mBundle}}) {
        EXPECT_EQ(Run(arguments), NBundleInstaller::EXIT_USAGE) << arguments.size();
        EXPECT_NE(mOutput.find("Usage: zandor-install-bundle BUNDLE"), std::string::npos) << mOutput;
    }
    EXPECT_TRUE(mRunner->Calls().empty());
}

// Every past release is signed: the step installs none whose application package is
// older than its floor, whatever the file is called, and any other, a downgrade to
// the floor itself included.
TEST_F(NBundleInstallerTest, ABundleWhoseApplicationIsBelowTheFloorInstallsNothing)
{
    const struct {
        const char* version;
        const char* file;
        bool installed;
    } cases[] = {
        {"0.9.9", nullptr, false},
        {"1.0.0~rc1", nullptr, false},
        // Its file name does not say what it is; its control file does.
        {"0.5.0", "libtools_1_arm64.deb", false},
        {"1.0.0", nullptr, true},
        {"1.0.0+fix1", nullptr, true},
        {"1:0.1.0", nullptr, true},
    };
    const std::string library = Package("libalpha", "1");
    for (const auto& c : cases) {
        mInstalled.clear();
        const std::string app = Package("zandor-app", c.version, c.file != nullptr ? c.file : "zandor-app.deb");
        ASSERT_TRUE(mKey->MakeBundle(mBundle, {library, app})) << c.version;
        const int status = Run({mBundle});
        if (c.installed) {
            EXPECT_EQ(status, NBundleInstaller::EXIT_INSTALLED) << c.version << ": " << mOutput;
            EXPECT_EQ(mInstalled.size(), 2u) << c.version;
            continue;
        }
        EXPECT_EQ(status, NBundleInstaller::EXIT_REFUSED) << c.version;
        EXPECT_NE(mOutput.find(mBundle + " is not installed: zandor-app " + c.version +
                               " is older than 1.0.0, the oldest version this installation may be replaced by."),
                  std::string::npos)
            << mOutput;
        // Refused before apt ran for any of its packages.
        EXPECT_TRUE(mInstalled.empty()) << c.version;
        fs::remove(app);
    }
    EXPECT_TRUE(fs::is_empty("work"));
}

// The floor the package builds in is the first release that closed the holes of the
// ones before it: each of those, signed like every release, is refused from a stick
// and online, and the package's own version installs.
TEST_F(NBundleInstallerTest, ThePackagesFloorRefusesTheReleasesBeforeItAndTakesItsOwn)
{
    mFloor = PackageFloor();
    const struct {
        const char* version;
        bool installed;
    } cases[] = {
        {"0.1.0", false},
        {"0.0.9", false},
        {ZANDOR_PACKAGE_VERSION, true},
    };
    const std::string library = Package("libalpha", "1");
    for (const auto& c : cases) {
        mInstalled.clear();
        const std::string app = Package("zandor-app", c.version, "zandor-app.deb");
        ASSERT_TRUE(mKey->MakeBundle(mBundle, {library, app})) << c.version;
        const int bundle = Run({mBundle});
        const std::string bundleSaid = mOutput;
        const int online = Run({NBundleInstaller::ONLINE, c.version});
        const int expected = c.installed ? NBundleInstaller::EXIT_INSTALLED : NBundleInstaller::EXIT_REFUSED;
        EXPECT_EQ(bundle, expected) << c.version << ": " << bundleSaid;
        EXPECT_EQ(online, expected) << c.version << ": " << mOutput;
        EXPECT_EQ(mInstalled.size(), c.installed ? 3u : 0u) << c.version;
        if (!c.installed) {
            const std::string refusal = std::string("zandor-app ") + c.version + " is older than " + mFloor;
            EXPECT_NE(bundleSaid.find(refusal), std::string::npos) << bundleSaid;
            EXPECT_NE(mOutput.find(refusal), std::string::npos) << mOutput;
        }
        fs::remove(app);
    }
    // apt installs "zandor-app=0.1.0+" as 0.1.0.
    mInstalled.clear();
    EXPECT_EQ(Run({NBundleInstaller::ONLINE, "0.1.0+"}), NBundleInstaller::EXIT_REFUSED) << mOutput;
    EXPECT_TRUE(mInstalled.empty());
}

// apt would install an explicitly asked older version whatever a pin says, so the
// online install goes through the step too and meets the same floor.
TEST_F(NBundleInstallerTest, TheOnlineInstallHoldsTheSameFloor)
{
    const struct {
        const char* version;
        int status;
        const char* said;
    } cases[] = {
        {"0.9.9", NBundleInstaller::EXIT_REFUSED, "zandor-app 0.9.9 is older than 1.0.0"},
        {"1.0.0~rc1", NBundleInstaller::EXIT_REFUSED, "is older than 1.0.0"},
        {"1.0.0", NBundleInstaller::EXIT_INSTALLED, "Setting up zandor-app=1.0.0"},
        {"1.6.1", NBundleInstaller::EXIT_INSTALLED, "Setting up zandor-app=1.6.1"},
        {"2:0.1", NBundleInstaller::EXIT_INSTALLED, "Setting up zandor-app=2:0.1"},
        {"1.7.0", NBundleInstaller::EXIT_INSTALL_FAILED, "E: Sub-process /usr/bin/dpkg returned an error code (1)"},
        // apt's reason is on its standard error.
        {"1.8.0", NBundleInstaller::EXIT_INSTALL_FAILED, "E: Version '1.8.0' for 'zandor-app' was not found"},
        // apt would take a last "+" or "-" for an install or a remove of 1.6.1.
        {"1.6.1+", NBundleInstaller::EXIT_REFUSED, "1.6.1+ is not a version of zandor-app"},
        {"1.6.1-", NBundleInstaller::EXIT_REFUSED, "1.6.1- is not a version of zandor-app"},
        {"1.0.0+fix1+", NBundleInstaller::EXIT_REFUSED, "1.0.0+fix1+ is not a version of zandor-app"},
        {"-o", NBundleInstaller::EXIT_REFUSED, "-o is not a version of zandor-app"},
        {"1.6 1", NBundleInstaller::EXIT_REFUSED, "is not a version of zandor-app"},
        {"1.6/../x", NBundleInstaller::EXIT_REFUSED, "is not a version of zandor-app"},
        {"", NBundleInstaller::EXIT_REFUSED, "is not a version of zandor-app"},
    };
    mFailing = "1.7.0";
    mRunner->SetScript([this, script = mScript](const Argv& argv, NCommandResult& result) {
        if (argv.size() == 5 && argv[4] == "zandor-app=1.8.0") {
            mInstalled.emplace_back(argv[4], "");
            result = NCommandResult(true, 100, "Reading package lists...\n",
                                    "E: Version '1.8.0' for 'zandor-app' was not found\n");
            return true;
        }
        return script(argv, result);
    });
    for (const auto& c : cases) {
        mInstalled.clear();
        EXPECT_EQ(Run({NBundleInstaller::ONLINE, c.version}), c.status) << c.version << ": " << mOutput;
        EXPECT_NE(mOutput.find(c.said), std::string::npos) << c.version << ": " << mOutput;
        const bool aptRan = c.status != NBundleInstaller::EXIT_REFUSED;
        EXPECT_EQ(InstalledNames(), aptRan ? Argv{std::string("zandor-app=") + c.version} : Argv{}) << c.version;
        if (aptRan) {
            // In the C locale, whose words the program reads the outcome from.
            EXPECT_EQ(AptEnvironments(), std::vector<NCommandEnvironment>{NCommandEnvironment{"LC_ALL=C"}});
        }
    }
}

// apt may plan an older zandor-app than the one asked for: a package of the bundle,
// or a dependency of the version asked for online, that needs one pulls it from the
// repository, since downgrades are allowed. A package that conflicts with it has apt
// remove it. The step goes by apt's plan of the very install it runs, and a plan it
// cannot have or read installs nothing.
TEST_F(NBundleInstallerTest, AnInstallWhosePlanFallsBelowTheFloorOrRemovesTheAppInstallsNothing)
{
    const NCommandResult unmet(true, 100,
                               "The following packages have unmet dependencies:\n"
                               " pemberly : Depends: zandor-app (= 0.0.5) but 1.6.1 is to be installed\n",
                               "E: Unable to correct problems, you have held broken packages.\n");
    const struct {
        bool online;
        NCommandResult plan;
        int status;
        const char* said;
    } cases[] = {
        {false, UpdateTest::Ok("Inst zandor-app [1.6.1] (0.0.5 stable [all])\nInst pemberly (3 local-deb [all])\n"),
         NBundleInstaller::EXIT_REFUSED, " is not installed: zandor-app 0.0.5 is older than 1.0.0, the oldest"},
        // Another architecture's build of it is the package all the same.
        {false, UpdateTest::Ok("Inst zandor-app:arm64 [1.6.1] (0.9.9 stable [arm64])\n"),
         NBundleInstaller::EXIT_REFUSED, "zandor-app 0.9.9 is older than 1.0.0"},
        {true, UpdateTest::Ok("Inst libzandor [2] (1 stable [all])\nInst zandor-app [1.6.1] (0.0.5 stable [all])\n"),
         NBundleInstaller::EXIT_REFUSED, "zandor-app is not installed: zandor-app 0.0.5 is older than 1.0.0"},
        {false, UpdateTest::Ok("Inst zandor-app [1.6.1] (1.0.0 stable [all])\nConf zandor-app (1.0.0 stable [all])\n"),
         NBundleInstaller::EXIT_INSTALLED, "Setting up pemberly_3_arm64.deb"},
        // The version in brackets is the one installed now, not the plan's.
        {true, UpdateTest::Ok("Inst zandor-app [0.0.5] (1.6.1 stable [all])\n"), NBundleInstaller::EXIT_INSTALLED,
         "Setting up zandor-app=1.6.1"},
        {false, UpdateTest::Ok("Inst pemberly (3 local-deb [all])\nConf pemberly (3 local-deb [all])\n"),
         NBundleInstaller::EXIT_INSTALLED, "Setting up pemberly_3_arm64.deb"},
        {false, UpdateTest::Ok("Remv zandor-app [1.6.1]\nInst pemberly (3 local-deb [all])\n"),
         NBundleInstaller::EXIT_REFUSED, " is not installed: apt's plan of the install removes zandor-app."},
        {false, UpdateTest::Ok("Inst pemberly (3 local-deb [all])\nRemv zandor-app:arm64 [1.6.1]\n"),
         NBundleInstaller::EXIT_REFUSED, "apt's plan of the install removes zandor-app."},
        {true, UpdateTest::Ok("Inst libzandor [2] (1 stable [all])\nPurg zandor-app [1.6.1]\n"),
         NBundleInstaller::EXIT_REFUSED, "zandor-app is not installed: apt's plan of the install removes zandor-app."},
        // Another package of a name that begins alike is another package.
        {false, UpdateTest::Ok("Remv zandor-app-extras [1]\nInst pemberly (3 local-deb [all])\n"),
         NBundleInstaller::EXIT_INSTALLED, "Setting up pemberly_3_arm64.deb"},
        // apt's reason goes to the operator with the refusal.
        {false, unmet, NBundleInstaller::EXIT_REFUSED, "Depends: zandor-app (= 0.0.5) but 1.6.1 is to be installed"},
        {false, unmet, NBundleInstaller::EXIT_REFUSED, "E: Unable to correct problems"},
        {true, unmet, NBundleInstaller::EXIT_REFUSED,
         "zandor-app is not installed: apt's plan of the install, which says what it does to zandor-app, could not "
         "be had."},
        {true, NCommandResult(), NBundleInstaller::EXIT_REFUSED, "apt's plan of the install"},
        {false, UpdateTest::Ok("Inst zandor-app [1.6.1]\n"), NBundleInstaller::EXIT_REFUSED,
         "apt's plan of the install"},
        {false, UpdateTest::Ok("Inst zandor-app [1.6.1] () []\n"), NBundleInstaller::EXIT_REFUSED,
         "apt's plan of the install"},
        // dpkg would compare a version of bad syntax as if it were one, above the floor.
        {false, UpdateTest::Ok("Inst zandor-app [1.6.1] (!9 stable [all])\n"), NBundleInstaller::EXIT_REFUSED,
         "!9 is not a version of zandor-app"},
    };
    ASSERT_TRUE(mKey->MakeBundle(mBundle, {mPackages[3], mPackages[1]}));
    for (const auto& c : cases) {
        mInstalled.clear();
        mPlans.clear();
        mPlan = [&c](const Argv&) { return c.plan; };
        const Argv arguments = c.online ? Argv{NBundleInstaller::ONLINE, "1.6.1"} : Argv{mBundle};
        const std::string label = c.plan.mOutput + c.plan.mErrorOutput;
        EXPECT_EQ(Run(arguments), c.status) << label << mOutput;
        EXPECT_NE(mOutput.find(c.said), std::string::npos) << label << mOutput;
        ASSERT_EQ(mPlans.size(), 1u) << label;
        if (c.status == NBundleInstaller::EXIT_REFUSED) {
            EXPECT_TRUE(mInstalled.empty()) << label;
            continue;
        }
        // The plan is asked of what is then installed, in the step's environment.
        Argv installed;
        for (const auto& package : mInstalled) {
            installed.push_back(package.first);
        }
        EXPECT_EQ(mPlans.front(), NBundleInstaller::AptPlan(installed)) << label;
        EXPECT_EQ(mRunner->EnvironmentsOf(mPlans.front()).back(), NCommandEnvironment{"LC_ALL=C"});
    }
    EXPECT_TRUE(fs::is_empty("work"));
}

// The plan as real apt-get writes it, asked with the step's own command line of a
// machine of the test's: a dpkg status, a file repository holding zandor-app 0.0.5 and
// 1.6.1 and apt's settings, all in the scratch folder, which APT_CONFIG names for the
// plan alone. Nothing reaches the network or the machine's own packages; the install
// itself stays scripted.
TEST_F(NBundleInstallerTest, ThePlanIsReadAsRealAptGetWritesIt)
{
    if (!fs::exists("/usr/bin/apt-get")) {
        GTEST_SKIP() << "no apt-get to plan with";
    }
    const std::string root = fs::absolute("apt").string();
    for (const char* folder : {"repo", "etc/apt/preferences.d", "etc/apt/sources.list.d", "etc/apt/apt.conf.d",
                               "state/lists/partial", "cache/archives/partial", "log"}) {
        fs::create_directories(root + "/" + folder);
    }
    const auto stanza = [](const std::string& name, const std::string& version, const std::string& more) {
        return "Package: " + name + "\nVersion: " + version + "\nArchitecture: all\n" + more +
               "Maintainer: Test <test@example.invalid>\nDescription: a package of the update tests\n\n";
    };
    WriteFile(root + "/repo/Packages", stanza("zandor-app", "0.0.5", "Filename: ./old.deb\nSize: 1\n") +
                                           stanza("zandor-app", "1.6.1", "Filename: ./new.deb\nSize: 1\n"));
    WriteFile(root + "/etc/apt/sources.list", "deb [trusted=yes] file:" + root + "/repo ./\n");
    const std::string config = root + "/apt.conf";
    WriteFile(config, "Dir \"" + root + "/\";\nDir::State \"" + root + "/state/\";\nDir::State::status \"" + root +
                          "/status\";\nDir::Cache \"" + root + "/cache/\";\nDir::Etc \"" + root +
                          "/etc/apt/\";\nDir::Log \"" + root +
                          "/log/\";\nAPT::Sandbox::User \"root\";\nDebug::NoLocking \"true\";\n");
    const auto installedApp = [&](const std::string& version) {
        WriteFile(root + "/status", stanza("zandor-app", version, "Status: install ok installed\n"));
    };
    installedApp("1.6.1");
    NCommandOptions options;
    options.mEnvironment = {"LC_ALL=C", "APT_CONFIG=" + config};
    options.mCollectErrors = true;
    const NCommandResult update = NProcessCommandRunner().RunWith({"/usr/bin/apt-get", "update"}, options);
    ASSERT_EQ(update.mExitCode, 0) << update.mOutput << update.mErrorOutput;
    // A signed package of the bundle that needs the old release.
    const std::string tree = fs::absolute("pemberly").string();
    fs::create_directories(tree + "/DEBIAN");
    WriteFile(tree + "/DEBIAN/control", stanza("pemberly", "3", "Depends: zandor-app (= 0.0.5)\n"));
    const std::string needsOld = fs::absolute("debs/pemberly_3_all.deb").string();
    ASSERT_EQ(NProcessCommandRunner().Run({"/usr/bin/dpkg-deb", "--root-owner-group", "--build", tree, needsOld})
                  .mExitCode,
              0);
    ASSERT_TRUE(mKey->MakeBundle(mBundle, {mPackages[3], needsOld}));
    mPlan = [&options](const Argv& argv) { return NProcessCommandRunner().RunWith(argv, options); };

    // apt itself may find no plan for it, or (as when its policy takes the old
    // release) one that downgrades: either way nothing is installed.
    EXPECT_EQ(Run({mBundle}), NBundleInstaller::EXIT_REFUSED) << mOutput;
    EXPECT_NE(mOutput.find(mBundle + " is not installed: "), std::string::npos) << mOutput;
    EXPECT_TRUE(mInstalled.empty());
    WriteFile(root + "/etc/apt/preferences.d/old", "Package: zandor-app\nPin: version 0.0.5\nPin-Priority: 1001\n");
    EXPECT_EQ(Run({mBundle}), NBundleInstaller::EXIT_REFUSED) << mOutput;
    EXPECT_NE(mOutput.find(mBundle + " is not installed: zandor-app 0.0.5 is older than 1.0.0"), std::string::npos)
        << mOutput;
    EXPECT_TRUE(mInstalled.empty());
    fs::remove(root + "/etc/apt/preferences.d/old");

    // From an installed release below the floor to one above it.
    installedApp("0.0.5");
    EXPECT_EQ(Run({NBundleInstaller::ONLINE, "1.6.1"}), NBundleInstaller::EXIT_INSTALLED) << mOutput;
    EXPECT_EQ(InstalledNames(), Argv{"zandor-app=1.6.1"});
    EXPECT_EQ(mPlans.size(), 3u);

    // A signed package that conflicts with the application: apt would remove it.
    installedApp("1.6.1");
    mInstalled.clear();
    const std::string rivalTree = fs::absolute("rival").string();
    fs::create_directories(rivalTree + "/DEBIAN");
    WriteFile(rivalTree + "/DEBIAN/control", stanza("rival", "1", "Conflicts: zandor-app\n"));
    const std::string rival = fs::absolute("debs/rival_1_all.deb").string();
    ASSERT_EQ(NProcessCommandRunner().Run({"/usr/bin/dpkg-deb", "--root-owner-group", "--build", rivalTree, rival})
                  .mExitCode,
              0);
    ASSERT_TRUE(mKey->MakeBundle(mBundle, {rival}));
    EXPECT_EQ(Run({mBundle}), NBundleInstaller::EXIT_REFUSED) << mOutput;
    EXPECT_NE(mOutput.find(mBundle + " is not installed: apt's plan of the install removes zandor-app."),
              std::string::npos)
        << mOutput;
    EXPECT_TRUE(mInstalled.empty());
}

// A step that knows no floor installs nothing at all.
TEST_F(NBundleInstallerTest, WithoutAFloorNothingIsInstalled)
{
    mFloor.clear();
    ASSERT_TRUE(mKey->MakeBundle(mBundle, mPackages));
    for (const Argv& arguments : {Argv{mBundle}, Argv{NBundleInstaller::ONLINE, "1.6.1"}}) {
        EXPECT_EQ(Run(arguments), NBundleInstaller::EXIT_REFUSED) << arguments.back();
        EXPECT_NE(mOutput.find("knows no oldest version it may install"), std::string::npos) << mOutput;
    }
    EXPECT_TRUE(mInstalled.empty());
}

// sudo may pass on a PATH of the caller's (a configuration without secure_path): the
// step runs every tool by its absolute path, so a planted one never runs as root.
TEST_F(NBundleInstallerTest, APlantedPathIsNeverUsed)
{
    ASSERT_TRUE(mKey->MakeBundle(mBundle, mPackages));
    fs::create_directories("planted");
    const std::string marker = fs::absolute("planted-ran").string();
    for (const char* tool : {"unzip", "gpgv", "dpkg", "dpkg-deb", "apt", "apt-get", "sh"}) {
        const std::string path = "planted/" + std::string(tool);
        WriteFile(path, "#!/bin/sh\necho " + std::string(tool) + " >> " + marker + "\nexit 0\n");
        fs::permissions(path, static_cast<fs::perms>(0755));
    }
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (fs::absolute("planted").string() + ":" + path).c_str(), 1);
    const int status = Run({mBundle});
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(status, NBundleInstaller::EXIT_INSTALLED) << mOutput;
    EXPECT_FALSE(fs::exists(marker)) << ReadFile(marker);
    for (const Argv& call : mRunner->Calls()) {
        EXPECT_EQ(call.front().front(), '/') << call.front();
    }
}

// The step's own environment is fixed before it does anything, whatever sudo passed.
TEST_F(NBundleInstallerTest, TheStepsEnvironmentIsFixed)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("PATH", "/tmp/planted", 1);
        ::setenv("LD_LIBRARY_PATH", "/tmp/planted", 1);
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        ::setenv("APT_CONFIG", "/tmp/planted/apt.conf", 1);
        ::setenv("SUDO_UID", "1000", 1);
        ::setenv("SUDO_GID", "1001", 1);
        NBundleInstaller::FixEnvironment();
        std::set<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            variables.insert(*variable);
        }
        const std::set<std::string> expected = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C", "SUDO_UID=1000",
                                                "SUDO_GID=1001"};
        ::_exit(variables == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The step as built carries the floor that package/version-floor holds: asked online
// for a version below every floor, the built program refuses it and names that floor
// (dpkg compares for real; apt is never reached).
TEST(InstallStep, TheBuiltStepCarriesTheFloorOfThePackage)
{
    const std::string floor = PackageFloor();
    ASSERT_FALSE(floor.empty());
    NCommandRunner::Install(std::make_shared<NProcessCommandRunner>());
    // Through the emulator where the tests run under one, as the test program itself.
    std::vector<std::string> step = ZandorTest::SelfProgram();
    step.back() = ZANDOR_INSTALL_STEP;
    step.insert(step.end(), {NBundleInstaller::ONLINE, "0~~"});
    const NCommandResult result = NCommandRunner::Get()->Run(step);
    NCommandRunner::Install(nullptr);
    EXPECT_TRUE(result.mStarted);
    EXPECT_EQ(result.mExitCode, NBundleInstaller::EXIT_REFUSED) << result.mOutput;
    EXPECT_NE(result.mOutput.find("zandor-app 0~~ is older than " + floor + ", the oldest version"), std::string::npos)
        << result.mOutput;
}

// A floor above the package's own version would have the step refuse its own
// release: the build refuses such a floor, in Debian's order of versions.
TEST(InstallStep, TheBuildRefusesAFloorAboveThePackagesVersion)
{
    const struct {
        const char* floor;
        const char* version;
        bool accepted;
    } cases[] = {
        {"0.2.0", "0.2.0", true},     {"0.1.0", "0.2.0", true},      {"0.2.0~rc1", "0.2.0", true},
        {"0.3.0", "0.2.0", false},    {"0.2.0+fix1", "0.2.0", false}, {"0.10.0", "0.9.0", false},
        {"1:0.1.0", "0.2.0", false},
    };
    const std::string script = std::string(ZANDOR_SOURCE_DIR) + "/pages/installer/VersionFloor.cmake";
    for (const auto& c : cases) {
        const NCommandResult result = NProcessCommandRunner().RunCollectingErrors(
            {"cmake", std::string("-DZANDOR_VERSION_FLOOR=") + c.floor,
             std::string("-DZANDOR_PACKAGE_VERSION=") + c.version, "-P", script});
        EXPECT_TRUE(result.mStarted);
        EXPECT_EQ(result.mExitCode == 0, c.accepted) << c.floor << " " << c.version << ": " << result.mErrorOutput;
        if (!c.accepted) {
            // cmake wraps the message's lines.
            std::string said;
            for (const char ch : result.mErrorOutput) {
                if (!std::isspace(static_cast<unsigned char>(ch))) {
                    said += ch;
                } else if (!said.empty() && said.back() != ' ') {
                    said += ' ';
                }
            }
            EXPECT_NE(said.find(std::string("package/version-floor holds ") + c.floor + ", above " +
                                               c.version + ", the package's own version"),
                      std::string::npos)
                << said;
        }
    }
}

// Run by root for a caller through sudo, the step reads the bundle with the caller's
// rights: a file the caller may not read is not read for them.
TEST_F(NBundleInstallerTest, UnderSudoTheBundleIsReadWithTheCallersRights)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can read a file with another user's rights";
    }
    ASSERT_TRUE(mKey->MakeBundle(mBundle, mPackages));
    ASSERT_EQ(::chmod(mBundle.c_str(), 0600), 0);
    int asCaller = 0;
    std::string refusal;
    {
        // sudo's names of its caller, for this run alone.
        struct Caller {
            Caller()
            {
                ::setenv("SUDO_UID", "65534", 1);
                ::setenv("SUDO_GID", "65534", 1);
            }
            ~Caller()
            {
                ::unsetenv("SUDO_UID");
                ::unsetenv("SUDO_GID");
            }
        } caller;
        asCaller = Run({mBundle});
        refusal = mOutput;
    }
    EXPECT_EQ(asCaller, NBundleInstaller::EXIT_REFUSED);
    EXPECT_NE(refusal.find("cannot be read"), std::string::npos) << refusal;
    EXPECT_TRUE(mInstalled.empty());
    // Root's rights again afterwards, and root's own run reads it.
    EXPECT_EQ(::geteuid(), 0u);
    EXPECT_EQ(Run({mBundle}), NBundleInstaller::EXIT_INSTALLED) << mOutput;
}

} // namespace
