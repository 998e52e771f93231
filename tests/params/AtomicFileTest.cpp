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

} // namespace
