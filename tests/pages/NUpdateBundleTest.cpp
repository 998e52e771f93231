// Update bundles are checked before anything of them is installed: their entries,
// the signature of their checksum list and every package's checksum.
#include "pages/NUpdateBundle.h"
#include "tests/pages/PageSoftwareUpdateTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using UpdateTest::Shell;
using UpdateTest::WriteFile;

namespace {

class NUpdateBundleTest : public testing::Test {
protected:
    static void SetUpTestSuite() { mKey = std::make_unique<UpdateTest::TestKey>(); }
    static void TearDownTestSuite() { mKey.reset(); }

    NUpdateBundleTest()
    {
        NCommandRunner::Install(mRunner);
        fs::create_directories("debs");
        fs::create_directories("unpack");
        for (const char* name : {"zandor-app_1.6.1_arm64.deb", "drossel_2_arm64.deb", "libextra_1_arm64.deb"}) {
            WriteFile(std::string("debs/") + name, std::string("package ") + name);
            mPackages.push_back(fs::absolute(std::string("debs/") + name).string());
        }
    }

    std::string Base() const { return fs::absolute("unpack").string(); }

    // The test's keyring belongs to whoever runs the test, as the instrument's to root.
    static NUpdateBundle::Keyring Trusted(const std::string& keyring) { return {keyring, ::getuid()}; }

    // The refusal's English text, or "" when the bundle was accepted.
    std::string Refusal(const std::string& bundle, const std::string& keyring)
    {
        return Refusal(bundle, Trusted(keyring));
    }
    std::string Refusal(const std::string& bundle, const NUpdateBundle::Keyring& keyring)
    {
        try {
            NUpdateBundle(bundle, keyring, Base()).Prepare();
        } catch (const NUtils::NWException& refused) {
            return refused.ToString();
        }
        return {};
    }

    // Re-zips the unpacked folder "tree" as the bundle.
    static bool Zip(const std::string& bundle, const std::string& options = "-r")
    {
        return Shell("cd tree && zip -q " + options + " ../" + bundle + " zandor-app");
    }
    bool Unpack(const std::string& bundle) { return Shell("rm -rf tree && mkdir tree && cd tree && unzip -q ../" + bundle); }

    // A bundle of what "tree/zandor-app" holds and "zandor-app/zeros.deb": megabytes of
    // zeros that the archive holds in a thousandth of that. With list, the tree's
    // checksum list is written for the zeros instead, for a test to sign, and nothing
    // is zipped.
    static bool Bomb(const std::string& bundle, int megabytes, bool list = false)
    {
        WriteFile("bomb.py", R"(import hashlib, os, sys, zipfile
out, megabytes, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
block = bytes(1 << 20)
if mode == 'list':
    digest = hashlib.sha256()
    for _ in range(megabytes):
        digest.update(block)
    with open('tree/zandor-app/SHA256SUMS', 'w') as sums:
        sums.write(digest.hexdigest() + '  zeros.deb\n')
    sys.exit(0)
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for name in sorted(os.listdir('tree/zandor-app')):
        z.write('tree/zandor-app/' + name, 'zandor-app/' + name)
    with z.open('zandor-app/zeros.deb', 'w', force_zip64=True) as zeros:
        for _ in range(megabytes):
            zeros.write(block)
)");
        return Shell("python3 bomb.py " + bundle + " " + std::to_string(megabytes) + (list ? " list" : " zip"));
    }
    // What the private folder holds while gpgv checks the signature.
    void MeasureAtTheSignatureCheck(uintmax_t& bytes)
    {
        mRunner->SetBeforeReal([this, &bytes](const std::vector<std::string>& argv) {
            if (argv[0] != NUpdateBundle::GPGV) {
                return;
            }
            for (const auto& entry : fs::recursive_directory_iterator(Base())) {
                if (entry.is_regular_file()) {
                    bytes += entry.file_size();
                }
            }
        });
    }
    std::string Refusal(const std::string& bundle, const NUpdateBundle::Limits& limits)
    {
        try {
            NUpdateBundle(bundle, Trusted(mKey->Keyring()), Base(), limits).Prepare();
        } catch (const NUtils::NWException& refused) {
            return refused.ToString();
        }
        return {};
    }

    static std::unique_ptr<UpdateTest::TestKey> mKey;
    ZandorTest::ScratchDir mScratch;
    std::shared_ptr<UpdateTest::UpdateRunner> mRunner = std::make_shared<UpdateTest::UpdateRunner>();
    std::vector<std::string> mPackages;
};

std::unique_ptr<UpdateTest::TestKey> NUpdateBundleTest::mKey;

TEST_F(NUpdateBundleTest, ASignedBundleGivesItsPackagesInInstallOrderFromAPrivateFolder)
{
    ASSERT_TRUE(mKey->MakeBundle("zandor-app-1.6.1.zip", mPackages));
    std::string folder;
    {
        NUpdateBundle bundle(fs::absolute("zandor-app-1.6.1.zip").string(), Trusted(mKey->Keyring()), Base());
        const std::vector<std::string> order = bundle.Prepare();
        folder = bundle.GetFolder();
        ASSERT_EQ(order.size(), 3u);
        EXPECT_EQ(fs::path(order[0]).filename(), "libextra_1_arm64.deb");
        EXPECT_EQ(fs::path(order[1]).filename(), "drossel_2_arm64.deb");
        EXPECT_EQ(fs::path(order[2]).filename(), "zandor-app_1.6.1_arm64.deb");
        EXPECT_EQ(folder.rfind(Base() + "/zandor-update-", 0), 0u) << folder;
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(order[0].rfind(folder + "/zandor-app/", 0), 0u);
    }
    EXPECT_FALSE(fs::exists(folder));
    // The archive is read in the program; the one tool is gpgv, by its absolute path,
    // on the list and signature of the private folder.
    const auto calls = mRunner->Calls();
    ASSERT_EQ(calls.size(), 1u);
    const std::string signedFolder = folder + "/zandor-app/";
    EXPECT_EQ(calls[0], (std::vector<std::string>{"/usr/bin/gpgv", "--keyring", mKey->Keyring(),
                                                  signedFolder + "SHA256SUMS.sig", signedFolder + "SHA256SUMS"}));
}

TEST_F(NUpdateBundleTest, ABundleWithoutSignatureOrWithAForeignKeyIsRefused)
{
    ASSERT_TRUE(mKey->MakeBundle("signed.zip", mPackages));
    ASSERT_TRUE(Unpack("signed.zip"));
    fs::remove("tree/zandor-app/SHA256SUMS.sig");
    ASSERT_TRUE(Zip("unsigned.zip"));
    EXPECT_NE(Refusal("unsigned.zip", mKey->Keyring()).find("carries no signed checksum list"), std::string::npos);

    UpdateTest::TestKey other;
    ASSERT_TRUE(other.MakeBundle("foreign.zip", mPackages));
    EXPECT_NE(Refusal("foreign.zip", mKey->Keyring()).find("does not check with the installed key"), std::string::npos);
    EXPECT_NE(Refusal("signed.zip", "/nonexistent/keyring.gpg").find("No key for update bundles"), std::string::npos);
}

// The keyring decides what is installed as root: one that anyone but its owner may
// change, or in a folder that others may change, or that is a link, is not used.
TEST_F(NUpdateBundleTest, AKeyringOthersMayChangeIsNotUsed)
{
    ASSERT_TRUE(mKey->MakeBundle("signed.zip", mPackages));
    fs::create_directories("keys");
    fs::permissions("keys", static_cast<fs::perms>(0755));
    const std::string keyring = fs::absolute("keys/keyring.gpg").string();
    fs::copy_file(mKey->Keyring(), keyring);
    fs::permissions(keyring, static_cast<fs::perms>(0644));
    const char* const refused = "is not used: it or its folder may be changed by others than root";
    EXPECT_EQ(Refusal("signed.zip", keyring), "");

    EXPECT_NE(Refusal("signed.zip", NUpdateBundle::Keyring(keyring, ::getuid() + 1)).find(refused), std::string::npos);
    for (const unsigned mode : {0664u, 0646u}) {
        fs::permissions(keyring, static_cast<fs::perms>(mode));
        EXPECT_NE(Refusal("signed.zip", keyring).find(refused), std::string::npos) << std::oct << mode;
    }
    fs::permissions(keyring, static_cast<fs::perms>(0644));
    fs::permissions("keys", static_cast<fs::perms>(0777));
    EXPECT_NE(Refusal("signed.zip", keyring).find(refused), std::string::npos);
    fs::permissions("keys", static_cast<fs::perms>(0755));
    const std::string link = fs::absolute("keys/link.gpg").string();
    fs::create_symlink(keyring, link);
    EXPECT_NE(Refusal("signed.zip", link).find(refused), std::string::npos);
}

// A folder of root's that others may write in but that is sticky (as /tmp is) lets
// them make names there but never move root's. A keyring of its owner there is used;
// one another user put there is that user's and is not, nor is a second name of the
// owner's one.
TEST_F(NUpdateBundleTest, InAStickyFolderOnlyTheOwnersOwnKeyringIsUsed)
{
    ASSERT_TRUE(mKey->MakeBundle("signed.zip", mPackages));
    fs::create_directories("install");
    const std::string keyring = fs::absolute("install/keyring.gpg").string();
    fs::copy_file(mKey->Keyring(), keyring);
    fs::permissions(keyring, static_cast<fs::perms>(0644));
    const char* const refused = "is not used: it or its folder may be changed by others than root";
    for (const unsigned mode : {01775u, 01777u}) {
        ASSERT_EQ(::chmod("install", mode), 0);
        EXPECT_EQ(Refusal("signed.zip", keyring), "") << std::oct << mode;
    }
    // Group-writable without the sticky bit, anyone of the group could replace it.
    ASSERT_EQ(::chmod("install", 0775), 0);
    EXPECT_NE(Refusal("signed.zip", keyring).find(refused), std::string::npos);

    ASSERT_EQ(::chmod("install", 01775), 0);
    const std::string second = fs::absolute("install/second.gpg").string();
    fs::create_hard_link(keyring, second);
    EXPECT_NE(Refusal("signed.zip", second).find(refused), std::string::npos);
    EXPECT_NE(Refusal("signed.zip", keyring).find(refused), std::string::npos);
    fs::remove(second);
    EXPECT_EQ(Refusal("signed.zip", keyring), "");

    if (::geteuid() != 0) {
        GTEST_SKIP() << "a keyring of another user needs root to make";
    }
    // The program's user (here nobody) puts its own keyring where root's belongs.
    ASSERT_EQ(::chown(keyring.c_str(), 65534, 65534), 0);
    EXPECT_NE(Refusal("signed.zip", keyring).find(refused), std::string::npos);
    // The same folder closed to others: the foreign file is still refused.
    ASSERT_EQ(::chmod("install", 0755), 0);
    EXPECT_NE(Refusal("signed.zip", keyring).find(refused), std::string::npos);
}

TEST_F(NUpdateBundleTest, AChangedUnlistedOrMissingPackageIsRefused)
{
    ASSERT_TRUE(mKey->MakeBundle("signed.zip", mPackages));
    ASSERT_TRUE(Unpack("signed.zip"));
    WriteFile("tree/zandor-app/drossel_2_arm64.deb", "something else");
    ASSERT_TRUE(Zip("changed.zip"));
    EXPECT_NE(Refusal("changed.zip", mKey->Keyring()).find("drossel_2_arm64.deb of the update bundle"),
              std::string::npos);

    ASSERT_TRUE(Unpack("signed.zip"));
    WriteFile("tree/zandor-app/evil_1_arm64.deb", "not signed");
    ASSERT_TRUE(Zip("extra.zip"));
    EXPECT_NE(Refusal("extra.zip", mKey->Keyring()).find("evil_1_arm64.deb"), std::string::npos);

    ASSERT_TRUE(Unpack("signed.zip"));
    fs::remove("tree/zandor-app/libextra_1_arm64.deb");
    ASSERT_TRUE(Zip("short.zip"));
    EXPECT_NE(Refusal("short.zip", mKey->Keyring()).find("is missing"), std::string::npos);
}

TEST_F(NUpdateBundleTest, LinksAndEntriesOutsideThePackageFolderAreNeverUnpacked)
{
    ASSERT_TRUE(mKey->MakeBundle("signed.zip", mPackages));
    ASSERT_TRUE(Unpack("signed.zip"));
    fs::create_symlink("/etc/passwd", "tree/zandor-app/link.deb");
    ASSERT_TRUE(Zip("link.zip", "-r -y"));
    EXPECT_NE(Refusal("link.zip", mKey->Keyring()).find("link or a special file"), std::string::npos);

    ASSERT_TRUE(Unpack("signed.zip"));
    WriteFile("tree/outside.deb", "x");
    ASSERT_TRUE(Shell("cd tree && zip -q -r ../outside.zip zandor-app outside.deb"));
    EXPECT_NE(Refusal("outside.zip", mKey->Keyring()).find("not unpacked: outside.deb"), std::string::npos);

    ASSERT_TRUE(Shell("python3 -c \"import zipfile; z = zipfile.ZipFile('dots.zip', 'w'); "
                      "z.writestr('zandor-app/../../escape.deb', 'x'); z.close()\""));
    EXPECT_NE(Refusal("dots.zip", mKey->Keyring()).find("not unpacked: zandor-app/../../escape.deb"), std::string::npos);

    // Nothing was unpacked for any of them, and no folder was left behind.
    for (const auto& call : mRunner->Calls()) {
        EXPECT_NE(call[0], "unzip");
    }
    EXPECT_TRUE(fs::is_empty("unpack"));
}

TEST_F(NUpdateBundleTest, NotAnArchiveIsRefused)
{
    WriteFile("zandor-app-broken.zip", "PK not really");
    EXPECT_NE(Refusal("zandor-app-broken.zip", mKey->Keyring()).find("cannot be read"), std::string::npos);
    EXPECT_NE(Refusal("missing.zip", mKey->Keyring()).find("cannot be read"), std::string::npos);
    // Neither a folder nor a pipe nobody writes to is read (a pipe would hold the check for ever).
    fs::create_directories("folder.zip");
    EXPECT_NE(Refusal("folder.zip", mKey->Keyring()).find("cannot be read"), std::string::npos);
    ASSERT_EQ(::mkfifo("pipe.zip", 0600), 0);
    EXPECT_NE(Refusal("pipe.zip", mKey->Keyring()).find("cannot be read"), std::string::npos);
    EXPECT_TRUE(fs::is_empty("unpack"));
}

// The bundle is read once, into the private folder: a stick whose bundle is replaced
// after it was opened (here, by one signed with another key, while the signature of
// the checked one is checked) changes nothing of what is unpacked, checked and handed on.
TEST_F(NUpdateBundleTest, ABundleReplacedAfterItWasOpenedIsNeverReadAgain)
{
    ASSERT_TRUE(mKey->MakeBundle("zandor-app-1.6.1.zip", mPackages));
    UpdateTest::TestKey other;
    WriteFile("debs/evil_1_arm64.deb", "evil");
    ASSERT_TRUE(other.MakeBundle("evil.zip", {fs::absolute("debs/evil_1_arm64.deb").string()}));
    const std::string bundle = fs::absolute("zandor-app-1.6.1.zip").string();
    mRunner->SetBeforeReal([&](const std::vector<std::string>& argv) {
        if (argv[0] == NUpdateBundle::GPGV) {
            fs::copy_file("evil.zip", bundle, fs::copy_options::overwrite_existing);
        }
    });
    NUpdateBundle checked(bundle, Trusted(mKey->Keyring()), Base());
    std::vector<std::string> order;
    ASSERT_NO_THROW(order = checked.Prepare());
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(fs::path(order[2]).filename(), "zandor-app_1.6.1_arm64.deb");
    EXPECT_EQ(ZandorTest::ReadFile(order[2]), "package zandor-app_1.6.1_arm64.deb");
}

// Nothing of a bundle is unpacked before the signature of its list checks: a small
// archive of 128 MB of zeros, unsigned or signed by another key, is refused with
// nothing but its copy and the list written.
TEST_F(NUpdateBundleTest, ABombIsRefusedBeforeAnythingOfItIsUnpacked)
{
    ASSERT_TRUE(mKey->MakeBundle("signed.zip", mPackages));
    ASSERT_TRUE(Unpack("signed.zip"));
    fs::remove("tree/zandor-app/SHA256SUMS.sig");
    ASSERT_TRUE(Bomb("unsigned.zip", 128));
    ASSERT_LT(fs::file_size("unsigned.zip"), 1u << 20);
    EXPECT_NE(Refusal("unsigned.zip", mKey->Keyring()).find("carries no signed checksum list"), std::string::npos);
    // No tool ran for it: nothing was unpacked to be checked.
    EXPECT_TRUE(mRunner->Calls().empty());

    UpdateTest::TestKey other;
    ASSERT_TRUE(other.MakeBundle("foreign.zip", mPackages));
    ASSERT_TRUE(Unpack("foreign.zip"));
    ASSERT_TRUE(Bomb("foreign-bomb.zip", 128));
    uintmax_t written = 0;
    MeasureAtTheSignatureCheck(written);
    EXPECT_NE(Refusal("foreign-bomb.zip", mKey->Keyring()).find("does not check with the installed key"),
              std::string::npos);
    EXPECT_GT(written, 0u);
    EXPECT_LE(written, fs::file_size("foreign-bomb.zip") + 64 * 1024);
    EXPECT_TRUE(fs::is_empty("unpack"));
}

// A signed bundle is unpacked only within the cap and with room left on the disk;
// what does not fit is refused before any of it is written.
TEST_F(NUpdateBundleTest, WhatExceedsTheCapOrTheRoomIsRefusedBeforeItIsWritten)
{
    ASSERT_TRUE(Shell("rm -rf tree && mkdir -p tree/zandor-app"));
    ASSERT_TRUE(Bomb("unused", 128, true));
    ASSERT_TRUE(Shell("gpg --batch --yes --quiet --homedir " + mKey->Home() +
                      " --detach-sign --output tree/zandor-app/SHA256SUMS.sig tree/zandor-app/SHA256SUMS 2>/dev/null"));
    ASSERT_TRUE(Bomb("zeros.zip", 128));
    ASSERT_TRUE(mKey->MakeBundle("small.zip", mPackages));

    NUpdateBundle::Limits cap;
    cap.mMaxBytes = 64 << 20;
    NUpdateBundle::Limits noRoom;
    noRoom.mReserveBytes = UINT64_MAX / 2;
    NUpdateBundle::Limits tinyList;
    tinyList.mListBytes = 16;
    NUpdateBundle::Limits tinyBundle;
    tinyBundle.mMaxBytes = 1024;
    const struct {
        const char* bundle;
        NUpdateBundle::Limits limits;
        const char* refusal;
        bool signatureChecked;
    } cases[] = {
        {"zeros.zip", cap, "not unpacked: zeros.deb is larger than an update may be", true},
        {"small.zip", noRoom, "not unpacked: too little room is left on the disk of " , false},
        {"small.zip", tinyList, "not unpacked: SHA256SUMS is larger than an update may be", false},
        {"small.zip", tinyBundle, "not unpacked: small.zip is larger than an update may be", false},
    };
    uintmax_t written = 0;
    MeasureAtTheSignatureCheck(written);
    for (const auto& c : cases) {
        written = 0;
        const size_t calls = mRunner->Calls().size();
        EXPECT_NE(Refusal(c.bundle, c.limits).find(c.refusal), std::string::npos) << c.refusal;
        EXPECT_EQ(mRunner->Calls().size(), calls + (c.signatureChecked ? 1 : 0)) << c.refusal;
        EXPECT_LE(written, fs::file_size(c.bundle) + 64 * 1024) << c.refusal;
        EXPECT_TRUE(fs::is_empty("unpack")) << c.refusal;
    }
    // Within the limits the same small bundle is unpacked.
    EXPECT_EQ(Refusal("small.zip", NUpdateBundle::Limits()), "");
}

// The archive's directory says how large an entry is, and its data may unpack to far
// more. A signed entry whose directory says 1 KB but which holds 64 MB of zeros (the
// list carries the sum of all 64 MB) is refused with no more than that 1 KB written:
// the check runs where no file may grow past 1 MB, which would end it.
TEST_F(NUpdateBundleTest, AnEntryLargerThanTheArchiveSaysIsRefusedWithinWhatItSays)
{
    ASSERT_TRUE(Shell("rm -rf tree && mkdir -p tree/zandor-app"));
    WriteFile("lie.py", R"(import hashlib, struct, sys, zipfile
data = bytes(64 << 20)
with open('tree/zandor-app/SHA256SUMS', 'w') as sums:
    sums.write(hashlib.sha256(data).hexdigest() + '  big.deb\n')
if sys.argv[1] == 'list':
    sys.exit(0)
with zipfile.ZipFile('lie.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.write('tree/zandor-app/SHA256SUMS', 'zandor-app/SHA256SUMS')
    z.write('tree/zandor-app/SHA256SUMS.sig', 'zandor-app/SHA256SUMS.sig')
    z.writestr('zandor-app/big.deb', data)
archive = bytearray(open('lie.zip', 'rb').read())
name = b'zandor-app/big.deb'
for signature, size_at in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
    at = 0
    while True:
        at = archive.find(signature, at)
        if at < 0:
            break
        name_at = at + (30 if size_at == 22 else 46)
        if archive[name_at:name_at + len(name)] == name:
            struct.pack_into('<I', archive, at + size_at, 1024)
        at += 4
open('lie.zip', 'wb').write(archive)
)");
    ASSERT_TRUE(Shell("python3 lie.py list"));
    ASSERT_TRUE(Shell("gpg --batch --yes --quiet --homedir " + mKey->Home() +
                      " --detach-sign --output tree/zandor-app/SHA256SUMS.sig tree/zandor-app/SHA256SUMS 2>/dev/null"));
    ASSERT_TRUE(Shell("python3 lie.py zip"));

    const std::string bundle = fs::absolute("lie.zip").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limit = {1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string refusal = Refusal(bundle, mKey->Keyring());
        ::_exit(refusal.find("big.deb") != std::string::npos ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_TRUE(fs::is_empty("unpack"));
}

} // namespace
