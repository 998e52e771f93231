#include "params/NAtomicFile.h"
#include "params/NSecretFiles.h"

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777u : 0u;
}

void WriteOpen(const std::string& path, unsigned mode)
{
    std::ofstream(path) << "x";
    fs::permissions(path, static_cast<fs::perms>(mode));
}

TEST(SecretFilesTest, ANewOrReplacedAccessCodeFileIsTheOwnersAlone)
{
    const ZandorTest::ScratchDir scratch;
    fs::create_directories("setup");
    std::string error;
    ASSERT_TRUE(NAtomicFile::Replace("setup/password.xml", "hashes", error)) << error;
    EXPECT_EQ(ModeOf("setup/password.xml"), 0600u);
    // Replaced over a file that was open to all, and over a temporary file left so.
    WriteOpen("setup/password.xml", 0644);
    WriteOpen("setup/password.xml.tmp", 0666);
    ASSERT_TRUE(NAtomicFile::Replace("setup/password.xml", "new hashes", error)) << error;
    EXPECT_EQ(ModeOf("setup/password.xml"), 0600u);
    // Other settings keep the usual modes.
    ::umask(022);
    ASSERT_TRUE(NAtomicFile::Replace("setup/machine.xml", "m", error)) << error;
    EXPECT_EQ(ModeOf("setup/machine.xml"), 0644u);
}

TEST(SecretFilesTest, SecureClosesTheFolderAndItsSecretsNeverThroughALink)
{
    const ZandorTest::ScratchDir scratch;
    fs::create_directories("setup");
    fs::permissions("setup", static_cast<fs::perms>(0755));
    WriteOpen("setup/password.xml", 0644);
    WriteOpen("setup/machine.xml", 0644);
    WriteOpen("elsewhere", 0644);
    std::string error;
    ASSERT_TRUE(NSecretFiles::Secure("setup/", error)) << error;
    EXPECT_EQ(ModeOf("setup"), 0700u);
    EXPECT_EQ(ModeOf("setup/password.xml"), 0600u);
    EXPECT_EQ(ModeOf("setup/machine.xml"), 0644u);

    // A link in place of the secret file is refused, and its target left alone.
    fs::remove("setup/password.xml");
    fs::create_symlink(fs::absolute("elsewhere"), "setup/password.xml");
    EXPECT_FALSE(NSecretFiles::Secure("setup", error));
    EXPECT_EQ(ModeOf("elsewhere"), 0644u);
    // So is a FIFO there, at once: opening it to set its mode would wait for a writer.
    fs::remove("setup/password.xml");
    ASSERT_EQ(::mkfifo("setup/password.xml", 0600), 0);
    EXPECT_FALSE(NSecretFiles::Secure("setup", error));
    // A folder without the secret file is fine.
    fs::remove("setup/password.xml");
    EXPECT_TRUE(NSecretFiles::Secure("setup", error)) << error;
}

} // namespace
