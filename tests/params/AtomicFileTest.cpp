#include "params/NAtomicFile.h"

#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

ino_t InodeOf(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

unsigned ModeOf(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777u : 0u;
}

using ZandorTest::ReadFile;

void Write(const std::string& path, const std::string& content, unsigned mode = 0644)
{
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, static_cast<fs::perms>(mode));
}

struct Case {
    const char* name;
    const char* path;
    // What lies at the path (and beside it) before the write.
    std::function<void(const std::string&)> arrange;
    const char* content;
    bool rewritten;
};

// A settings file that already holds what is written is left in place (the same
// file, not a new one renamed over it); anything that could make the old one wrong
// to keep gets the whole replacement.
TEST(AtomicFileTest, ReplaceIfDifferentWritesOnlyWhatWouldChange)
{
    const std::vector<Case> cases = {
        {"same contents", "setup/machine.xml", [](const std::string& p) { Write(p, "<root/>"); }, "<root/>", false},
        {"other contents", "setup/machine.xml", [](const std::string& p) { Write(p, "<root/>"); }, "<root a=\"1\"/>",
         true},
        {"same length, other bytes", "setup/machine.xml", [](const std::string& p) { Write(p, "abc"); }, "abd", true},
        {"no file yet", "setup/machine.xml", [](const std::string&) {}, "<root/>", true},
        {"empty contents over an empty file", "setup/empty.xml", [](const std::string& p) { Write(p, ""); }, "",
         false},
        // A reader prefers the copy at the temporary name: it must not outlive the save.
        {"a temporary copy beside it", "setup/tools.xml",
         [](const std::string& p) {
             Write(p, "<root/>");
             Write(NAtomicFile::TemporaryPath(p), "<root old=\"1\"/>");
         },
         "<root/>", true},
        // The access codes' file open to all is closed again by the replacement.
        {"a secret file open to all", "setup/password.xml",
         [](const std::string& p) { Write(p, "hashes", 0644); }, "hashes", true},
        {"a secret file as it should be", "setup/password.xml",
         [](const std::string& p) { Write(p, "hashes", 0600); }, "hashes", false},
        // A link is never taken for the file: what it points to is not this file's.
        {"a link to the same contents", "setup/linked.xml",
         [](const std::string& p) {
             Write("elsewhere", "<root/>");
             fs::create_symlink(fs::absolute("elsewhere"), p);
         },
         "<root/>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZandorTest::ScratchDir scratch;
        fs::create_directories("setup");
        c.arrange(c.path);
        const ino_t before = InodeOf(c.path);

        std::string error;
        ASSERT_TRUE(NAtomicFile::ReplaceIfDifferent(c.path, c.content, error)) << error;

        EXPECT_EQ(ReadFile(c.path), c.content);
        EXPECT_EQ(before == 0 || InodeOf(c.path) != before, c.rewritten);
        EXPECT_FALSE(fs::exists(NAtomicFile::TemporaryPath(c.path)));
        EXPECT_FALSE(fs::is_symlink(c.path));
        if (std::string(c.path) == "setup/password.xml") {
            EXPECT_EQ(ModeOf(c.path), 0600u);
        }
        if (fs::exists("elsewhere")) {
            EXPECT_EQ(ReadFile("elsewhere"), "<root/>");
        }
    }
}

// A FIFO at the file's name or at its temporary name would hold the save (and the
// stop that waits for the last save) until something read or wrote at its other end:
// the save refuses it at once. A FIFO at the name is replaced as any file that does
// not hold the contents; at the temporary name the save fails and the file stays.
TEST(AtomicFileTest, AFifoAtTheNameOrItsTemporaryNameNeverHoldsTheSave)
{
    const ZandorTest::ScratchDir scratch;
    fs::create_directories("setup");
    const std::string path = "setup/prompts.xml";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string error;
    ASSERT_TRUE(NAtomicFile::ReplaceIfDifferent(path, "<root/>", error)) << error;
    EXPECT_EQ(ReadFile(path), "<root/>");

    ASSERT_EQ(::mkfifo(NAtomicFile::TemporaryPath(path).c_str(), 0600), 0);
    EXPECT_FALSE(NAtomicFile::Replace(path, "<root new=\"1\"/>", error));
    EXPECT_EQ(error.rfind("open " + NAtomicFile::TemporaryPath(path) + ": ", 0), 0u) << error;
    EXPECT_EQ(ReadFile(path), "<root/>");
}

// The copy of a rejected file is of the file itself, keeps its mode (the access
// codes stay the user's alone), and is never written through a link at its name.
TEST(AtomicFileTest, AKeptCopyIsOfThePlainFileAndNeverWrittenThroughALink)
{
    const ZandorTest::ScratchDir scratch;
    fs::create_directories("setup");
    Write("setup/password.xml", "bad hashes", 0600);
    Write("elsewhere", "kept");
    fs::create_symlink(fs::absolute("elsewhere"), "setup/password.xml.bad");
    std::string error;
    EXPECT_FALSE(NAtomicFile::KeepCopy("setup/password.xml", "setup/password.xml.bad", error));
    EXPECT_EQ(ReadFile("elsewhere"), "kept");

    fs::remove("setup/password.xml.bad");
    ASSERT_TRUE(NAtomicFile::KeepCopy("setup/password.xml", "setup/password.xml.bad", error)) << error;
    EXPECT_EQ(ReadFile("setup/password.xml.bad"), "bad hashes");
    EXPECT_EQ(ModeOf("setup/password.xml.bad"), 0600u);

    // What a link or a FIFO at the rejected file's name stands for is not its to copy.
    fs::create_symlink(fs::absolute("elsewhere"), "setup/linked.xml");
    ASSERT_EQ(::mkfifo("setup/fifo.xml", 0600), 0);
    for (const char* name : {"setup/linked.xml", "setup/fifo.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(NAtomicFile::KeepCopy(name, std::string(name) + ".bad", error));
        EXPECT_FALSE(fs::exists(std::string(name) + ".bad"));
    }
}

} // namespace
