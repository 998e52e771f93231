/*
 * Reads, writes, lists and copies real files in a scratch folder. The reader and writer tests pin
 * down that a plain file at the name is opened, while links and FIFOs are refused at once. The
 * folder tests build on explicit file ages to check the order of lists, then follow copies through
 * filter, progress callback and the temporary .part name. Failures are expected as return values,
 * empty strings or errno, with an exception only where a folder cannot be made.
 */
#include "utils/NFileReader.h"
#include "utils/NFileWriter.h"
#include "utils/NFolder.h"

#include "tests/support/ScratchDir.h"
#include "tests/utils/TestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using ZandorTest::ReadFile;

// The stream is a temporary and closes at the end of its statement. The time is set after that,
// because writing would move it back to now.
void Touch(const std::string& path, const std::string& content, int secondsAgo)
{
    std::ofstream(path, std::ios::binary) << content;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

TEST(NFileReaderTest, ReadsLinesWithoutTheirEndingsAndTheRest)
{
    ZandorTest::ScratchDir scratch;
    // Binary mode keeps the three endings as given: CR LF, a plain LF, and a lone CR at the end of
    // the file.
    std::ofstream("lines.txt", std::ios::binary) << "a\r\nb\nlast\r";
    NFileReader reader("lines.txt", NFileReader::TEXT);
    reader.Open();
    EXPECT_EQ(reader.GetLine(), "a");
    EXPECT_EQ(reader.GetLine(), "b");
    // The last line has no newline, and its carriage return is still taken off.
    EXPECT_EQ(reader.GetLine(), "last");
    EXPECT_EQ(reader.GetLine(), "");

    NFileReader whole("lines.txt", NFileReader::BINARY);
    whole.Open();
    EXPECT_EQ(whole.GetLine(), "a");
    // ToString goes on where GetLine stopped and leaves the endings alone, so the CR that GetLine
    // would strip is still there.
    EXPECT_EQ(whole.ToString(), "b\nlast\r");

    NFileReader missing("nothing.txt", NFileReader::TEXT);
    missing.Open();
    // Opening a name that does not exist throws nothing. The reader stays closed and its reads
    // give empty strings.
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.ToString(), "");
    EXPECT_EQ(missing.GetLine(), "");
}

// Only a plain file at the name itself is opened: a link to a readable file, a
// dangling link, a folder and a FIFO (which would hold a blocking reader) are no
// plain files, told apart from a missing name.
TEST(NFileReaderTest, OpensWithoutLinkOnlyAPlainFileAtTheName)
{
    ZandorTest::ScratchDir scratch;
    std::ofstream("plain.log", std::ios::binary) << "log";
    // The target is absolute because a relative one is resolved from the folder that holds the
    // link.
    fs::create_symlink(fs::absolute("plain.log"), "link.log");
    fs::create_symlink("gone.log", "dangling.log");
    fs::create_directory("folder.log");
    ASSERT_EQ(::mkfifo("fifo.log", 0600), 0);
    // A folder and a FIFO are no links, yet they share ELOOP with them as the one code for "not a
    // plain file". ENOENT is left for a name where nothing exists.
    const struct {
        const char* mPath;
        int mErrno; // 0: opened
    } cases[] = {{"plain.log", 0},      {"link.log", ELOOP}, {"dangling.log", ELOOP},
                 {"folder.log", ELOOP}, {"fifo.log", ELOOP}, {"missing.log", ENOENT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mPath);
        // Cleared first, so that a value left by an earlier call cannot pass for this one's.
        errno = 0;
        const NFileDescriptor fd = NFileReader::OpenWithoutLink(c.mPath);
        // Saved at once, because the checks below may make calls that overwrite errno.
        const int error = errno;
        EXPECT_EQ(fd.Get() >= 0, c.mErrno == 0);
        // errno means nothing after a success, so the plain file's is not compared.
        if (c.mErrno != 0) {
            EXPECT_EQ(error, c.mErrno);
        }
    }
    const NFileDescriptor fd = NFileReader::OpenWithoutLink("plain.log");
    char text[8] = {};
    // Three bytes arrive although eight were asked for. The zeros already in the buffer end the
    // text for the comparison below.
    EXPECT_EQ(::read(fd.Get(), text, sizeof text), 3);
    EXPECT_STREQ(text, "log");
}

// The reader of whole files and of lines takes only a plain file at the name: a link,
// a folder and a FIFO (whose reader would wait for a writer for good) read as a file
// that cannot be opened, and no read waits.
TEST(NFileReaderTest, TheReadersTakeOnlyAPlainFileAndNeverWait)
{
    ZandorTest::ScratchDir scratch;
    std::ofstream("plain.xml", std::ios::binary) << "text\nmore";
    fs::create_symlink(fs::absolute("plain.xml"), "link.xml");
    fs::create_directory("folder.xml");
    ASSERT_EQ(::mkfifo("fifo.xml", 0600), 0);
    for (const char* path : {"plain.xml", "link.xml", "folder.xml", "fifo.xml", "missing.xml"}) {
        SCOPED_TRACE(path);
        const bool plain = std::string(path) == "plain.xml";
        // The string starts with a text of its own to show that a failed ReadWhole leaves the
        // caller's content untouched.
        std::string content = "as it was";
        EXPECT_EQ(NFileReader::ReadWhole(path, content), plain);
        EXPECT_EQ(content, plain ? "text\nmore" : "as it was");

        NFileReader reader(path, NFileReader::TEXT);
        reader.Open();
        EXPECT_EQ(reader.IsOpen(), plain);
        // A reader that did not open can still be asked for a line and gives an empty one.
        EXPECT_EQ(reader.GetLine(), plain ? "text" : "");
    }
}

// Whole files written anew go through the same opener: never through a link at the
// name, never waiting on a FIFO there.
TEST(NFileWriterTest, AWholeFileIsWrittenOnlyToAPlainFileAtTheName)
{
    ZandorTest::ScratchDir scratch;
    std::ofstream("victim") << "kept";
    fs::create_symlink(fs::absolute("victim"), "Image.png");
    ASSERT_EQ(::mkfifo("fifo.png", 0600), 0);
    // Three ways to fail: a link to an existing file, a FIFO that nobody reads, and a folder that
    // does not exist.
    for (const char* path : {"Image.png", "fifo.png", "missing/x.png"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(NFileWriter::WriteWhole(path, "picture"));
    }
    EXPECT_EQ(ReadFile("victim"), "kept");
    // The old content is longer than the new, so a file that was not cut to length would show its
    // tail.
    std::ofstream("plain.png") << "an older, longer picture";
    EXPECT_TRUE(NFileWriter::WriteWhole("plain.png", "picture"));
    EXPECT_EQ(ReadFile("plain.png"), "picture");
}

// A FIFO at the name would hold the writer until something reads it: it is refused
// at once, whether or not a reader waits at its other end.
TEST(NFileWriterTest, AFifoAtThePathIsRefusedWithoutWaiting)
{
    ZandorTest::ScratchDir scratch;
    ASSERT_EQ(::mkfifo("fifo.log", 0600), 0);
    for (const NFileWriter::MODE mode : {NFileWriter::BINARY_WRITE, NFileWriter::APPEND}) {
        for (const bool reader : {true, false}) {
            SCOPED_TRACE(reader ? "a reader waits" : "no reader");
            // A non-blocking open for reading succeeds on a FIFO even without a writer. Without
            // that flag this line itself would wait.
            const NFileDescriptor other(reader ? ::open("fifo.log", O_RDONLY | O_NONBLOCK) : -1);
            ASSERT_EQ(other.Get() >= 0, reader);
            errno = 0;
            const NFileWriter::Stream stream = NFileWriter::OpenWithoutLink("fifo.log", mode);
            const int error = errno;
            ASSERT_EQ(stream, nullptr) << "mode " << mode;
            // With a reader at the other end the open can succeed, so the refusal has to come from
            // looking at the file type: ELOOP. Without one, a non-blocking open for writing
            // already fails with ENXIO.
            EXPECT_EQ(error, reader ? ELOOP : ENXIO);
        }
    }
    // The FIFO is still there, so refusing it did not replace it with a file.
    EXPECT_TRUE(fs::is_fifo("fifo.log"));
}

TEST(NFileWriterTest, WritesAnewOrAppendsAndPathsMayUseBackslashes)
{
    ZandorTest::ScratchDir scratch;
    fs::create_directory("sub");
    {
        // The backslash has to be turned into a slash, as on Linux it would be an ordinary letter
        // of a file name in the current folder. The block ends the writer's life before the same
        // file is opened for appending.
        NFileWriter writer("sub\\out.txt", NFileWriter::BINARY_WRITE);
        writer.Open();
        EXPECT_TRUE(writer.Write("one"));
    }
    {
        NFileWriter appender("sub/out.txt", NFileWriter::APPEND);
        appender.Open();
        EXPECT_TRUE(appender.Write("+two"));
    }
    EXPECT_EQ(ReadFile("sub/out.txt"), "one+two");
    EXPECT_TRUE(NFileWriter::FileExists("sub\\out.txt"));
    // A folder counts as existing too, so FileExists does not tell that a name can be read.
    EXPECT_TRUE(NFileReader::FileExists("sub"));
    EXPECT_FALSE(NFileReader::FileExists("sub/none.txt"));

    NFileWriter nowhere("missing/out.txt", NFileWriter::BINARY_WRITE);
    nowhere.Open();
    // The open failed without an exception, and Write is where the caller learns of it.
    EXPECT_FALSE(nowhere.Write("lost"));
}

TEST(NFileWriterTest, ALinkAtThePathIsNeverWrittenThrough)
{
    ZandorTest::ScratchDir scratch;
    fs::create_directory("elsewhere");
    std::ofstream("elsewhere/victim") << "kept";
    fs::create_symlink(fs::absolute("elsewhere/victim"), "at-file");
    // A dangling link is the harder case: an open that creates files would follow it and make
    // elsewhere/new.
    fs::create_symlink(fs::absolute("elsewhere/new"), "at-nothing");
    for (const NFileWriter::MODE mode : {NFileWriter::BINARY_WRITE, NFileWriter::APPEND}) {
        for (const char* path : {"at-file", "at-nothing"}) {
            NFileWriter writer(path, mode);
            writer.Open();
            EXPECT_FALSE(writer.IsOpen()) << path << " mode " << mode;
            EXPECT_FALSE(writer.Write("steered"));
        }
    }
    EXPECT_EQ(ReadFile("elsewhere/victim"), "kept");
    EXPECT_FALSE(fs::exists("elsewhere/new"));
}

TEST(NFolderTest, PathIsStoredWithoutTrailingSlashAndCreatedWhenMissing)
{
    ZandorTest::ScratchDir scratch;
    // Making the object makes the folder, even for a const one. The slash at the end is dropped,
    // so that a path and a name can be joined with exactly one.
    const NFolder jobs("savedJobs/");
    EXPECT_EQ(jobs.GetPath(), "savedJobs");
    EXPECT_EQ(jobs.GetName(), "savedJobs");
    EXPECT_TRUE(fs::is_directory("savedJobs"));

    // Backslashes become slashes first, and then the missing parents a and a/b are made along with
    // c.
    const NFolder nested("a\\b\\c");
    EXPECT_EQ(nested.GetPath(), "a/b/c");
    EXPECT_EQ(nested.GetName(), "c");
    EXPECT_TRUE(fs::is_directory("a/b/c"));

    std::ofstream("plain.txt") << "x";
    // A plain file already holds the name, so no folder can be made there and the constructor
    // throws.
    EXPECT_THROW(NFolder("plain.txt"), fs::filesystem_error);
    EXPECT_EQ(NFolder::GetCurrentWorkingDirectory(), fs::current_path().generic_string());
}

TEST(NFolderTest, SlashHelpers)
{
    // The two helpers differ on backslashes: AddSlash does not count one as an ending, so "dir\"
    // gets a slash as well, while RemoveSlash takes it off. RemoveSlash takes off one character at
    // most, so "dir//" keeps a slash. An empty text becomes "/", which names the root and not the
    // current folder.
    const struct {
        std::string text;
        std::string added;
        std::string removed;
    } cases[] = {
        {"dir/", "dir/", "dir"},
        {"dir", "dir/", "dir"},
        {"dir\\", "dir\\/", "dir"},
        {"dir//", "dir//", "dir/"},
        {"", "/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NFolder::AddSlash(c.text), c.added) << c.text;
        EXPECT_EQ(NFolder::RemoveSlash(c.text), c.removed) << c.text;
    }
}

TEST(NFolderTest, FileListIsNewestFirstWithEqualAgesInPathOrder)
{
    ZandorTest::ScratchDir scratch;
    NFolder folder("list");
    // Ages count in whole seconds, so a.job and b.job are equal at 1 and their paths decide.
    // old.job comes last with 5.
    Touch("list/old.job", "o", 5);
    Touch("list/b.job", "b", 1);
    Touch("list/a.job", "a", 1);
    fs::create_directory("list/sub");

    const std::vector<std::string> sorted = folder.GetFileList(true);
    const std::vector<std::string> expected = {"list/a.job", "list/b.job", "list/old.job"};
    EXPECT_EQ(sorted, expected);
    std::vector<std::string> unsorted = folder.GetFileList(false);
    // Without sorting, the order is the one in which the file system lists the folder, so it is
    // put in order before comparing.
    std::sort(unsorted.begin(), unsorted.end());
    EXPECT_EQ(unsorted, expected);
    EXPECT_EQ(folder.GetFileAges().at("list/old.job"), 5);
    const std::string name = folder.GetFileName(0);
    // The index refers to the list as it was last read, here the unsorted one, so any of the three
    // names may stand first.
    EXPECT_TRUE(name == "a.job" || name == "b.job" || name == "old.job");
    folder.ScanForFolders();
    EXPECT_EQ(folder.GetFolders(), std::vector<std::string>{"list/sub"});
}

// The setup system and the logs replace their files through temporary names while a
// backup lists the folder: a file that goes between the listing and its time is left
// out, and the listing never fails for it.
TEST(NFolderTest, FilesReplacedWhileTheFolderIsListedAreLeftOutWithoutAFailure)
{
    ZandorTest::ScratchDir scratch;
    NFolder folder("setup");
    Touch("setup/kept.xml", "k", 1);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Eight names are used in turn, each written under a temporary name, renamed and removed,
        // so a scan keeps meeting entries that are gone when it asks for their time.
        for (int i = 0; !done.load(); ++i) {
            const std::string name = "setup/saved" + std::to_string(i % 8) + ".xml";
            std::ofstream(name + ".tmp", std::ios::binary) << i;
            std::error_code error;
            // The forms with an error code are used because an exception leaving this thread would
            // end the whole process.
            fs::rename(name + ".tmp", name, error);
            fs::remove(name, error);
        }
    });
    std::string failure;
    // A failure is kept as text and ends the loop. A fatal check in here would return past the
    // join, and destroying a thread that was not joined ends the process.
    for (int scan = 0; scan < 2000 && failure.empty(); ++scan) {
        try {
            folder.ScanForFiles();
            folder.ScanForFolders();
            // kept.xml is never touched by the writer, so it has to be in every scan: a vanished
            // neighbour may cost its own entry and nothing more.
            if (std::find(folder.GetFiles().begin(), folder.GetFiles().end(), "setup/kept.xml") ==
                folder.GetFiles().end()) {
                failure = "kept.xml missing";
            }
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    done.store(true);
    writer.join();
    EXPECT_EQ(failure, "");
}

TEST(NFolderTest, NewestFileMatchesBothFilters)
{
    ZandorTest::ScratchDir scratch;
    NFolder folder("backups");
    Touch("backups/ZDR_1.zip", "1", 30);
    Touch("backups/ZDR_2.zip", "2", 10);
    Touch("backups/ZDR_notes.txt", "n", 1);
    Touch("backups/other.zip", "o", 2);
    // Newer files fail one filter each: ZDR_notes.txt, 1 second old, is no .zip, and other.zip, 2
    // seconds old, lacks ZDR. Of the two left, the one aged 10 beats the one aged 30.
    EXPECT_EQ(folder.GetNewestFile("ZDR", ".zip"), "backups/ZDR_2.zip");
    // An empty filter matches every name, so the age alone decides.
    EXPECT_EQ(folder.GetNewestFile("", ""), "backups/ZDR_notes.txt");
    EXPECT_EQ(folder.GetNewestFile("ZDR", ".tar"), "");
    EXPECT_EQ(NFolder("empty").GetNewestFile("", ""), "");
}

TEST(NFolderTest, CopyTakesMatchingFilesSubFoldersFirstWithProgress)
{
    ZandorTest::ScratchDir scratch;
    NFolder source("src");
    fs::create_directory("src/inner");
    std::ofstream("src/A.JOB") << "upper";
    std::ofstream("src/b.job") << "lower";
    std::ofstream("src/c.txt") << "text";
    std::ofstream("src/inner/d.job") << "inner";

    std::vector<double> progress;
    const std::vector<std::string> copied =
        source.CopyToAndReturnList("dst", true, ".job", [&](double value) { progress.push_back(value); }, true);

    ASSERT_EQ(copied.size(), 3u);
    // The sub-folder is finished before the files beside it. Those follow in file system order, so
    // they are sorted before comparing.
    EXPECT_EQ(copied[0], "src/inner/d.job");
    std::vector<std::string> top(copied.begin() + 1, copied.end());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"src/A.JOB", "src/b.job"}));
    EXPECT_EQ(ReadFile("dst/A.JOB"), "upper");
    EXPECT_EQ(ReadFile("dst/inner/d.job"), "inner");
    EXPECT_FALSE(fs::exists("dst/c.txt"));
    // One value per file looked at, never 100: first the sub-folder's, then the top's.
    const std::vector<double> expectedProgress = {0.0, 0.0, 100.0 / 3, 200.0 / 3};
    // The value is the index times 100 divided by the number of files, reported before each file,
    // and it starts again for each folder. The inner folder has one file and gives 0. The top has
    // three, counting c.txt that is not copied, and gives 0, 33.3 and 66.7.
    ASSERT_EQ(progress.size(), expectedProgress.size());
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_DOUBLE_EQ(progress[i], expectedProgress[i]);
    }

    // Names are compared in lower case but the filter is taken as it is: ".job" finds A.JOB, and
    // ".JOB" finds nothing. Callers have to pass it in lower case. No callback is needed either.
    EXPECT_TRUE(source.CopyToAndReturnList("none", true, ".JOB", nullptr, true).empty());
    // A star stands for every file, so c.txt is the fourth.
    EXPECT_EQ(source.CopyToAndReturnList("all", true, "*", nullptr, true).size(), 4u);
}

TEST(NFolderTest, CopyNeverReplacesADestinationWithAFailedOrMissingSource)
{
    ZandorTest::ScratchDir scratch;
    NFolder source("src");
    std::ofstream("src/gone.job") << "new";
    std::ofstream("src/blocked.job") << "new";
    std::ofstream("src/fine.job") << "new";
    // A folder at the destination name is something a file cannot replace, so this copy fails at
    // its very last step.
    fs::create_directories("dst/blocked.job");
    std::ofstream("dst/gone.job") << "kept";

    // The source vanishes (a stick pulled) after the scan, before it is read.
    const std::vector<std::string> copied = source.CopyToAndReturnList(
        "dst", true, ".job", [](double) { fs::remove("src/gone.job"); }, true);

    // The callback runs before each file, so its first call removes gone.job before anything is
    // copied, whatever the order of the listing. One failed file does not stop the others, and the
    // returned list holds just what arrived.
    EXPECT_EQ(copied, std::vector<std::string>{"src/fine.job"});
    EXPECT_EQ(ReadFile("dst/gone.job"), "kept");
    EXPECT_TRUE(fs::is_directory("dst/blocked.job"));
    // The content goes to a .part name first and takes the real name when complete. After a
    // failure that partial file has to be cleaned up.
    EXPECT_FALSE(fs::exists("dst/blocked.job.part"));
    EXPECT_EQ(ReadFile("dst/fine.job"), "new");

    std::ofstream("src/fine.job") << "newer";
    // The last argument is false here, so the existing fine.job stays and is not reported as
    // copied.
    EXPECT_TRUE(source.CopyToAndReturnList("dst", true, "fine", nullptr, false).empty());
    EXPECT_EQ(ReadFile("dst/fine.job"), "new");
}

TEST(NFolderTest, CopyDoesNotFollowAFolderLinkBackUpTheTree)
{
    ZandorTest::ScratchDir scratch;
    NFolder source("src");
    std::ofstream("src/a.job") << "a";
    // The link leads from src to its parent, which holds src again. Following it would go round as
    // loop/src/loop/src and on.
    fs::create_directory_symlink("..", "src/loop");
    EXPECT_EQ(source.CopyToAndReturnList("dst", true, "*", nullptr, true), std::vector<std::string>{"src/a.job"});
}

TEST(NFolderTest, CopyLeavesOutLinkedFilesAndNeverWritesThroughAPartialName)
{
    ZandorTest::ScratchDir scratch;
    NFolder source("src");
    std::ofstream("secret.txt") << "secret";
    std::ofstream("src/a.job") << "a";
    // This name passes the .job filter, so being a link is the one reason to leave it out. Copying
    // it would carry the content of secret.txt along.
    fs::create_symlink(fs::absolute("secret.txt"), "src/b.job");
    NFolder::CreateFolder("dst");
    std::ofstream("outside.txt") << "kept";
    // The link sits at the very name the copy of a.job uses while it is unfinished. The copy has
    // to succeed without writing into outside.txt.
    fs::create_symlink(fs::absolute("outside.txt"), "dst/a.job.part");
    EXPECT_EQ(source.CopyToAndReturnList("dst", true, ".job", nullptr, true), std::vector<std::string>{"src/a.job"});
    EXPECT_FALSE(fs::exists("dst/b.job"));
    EXPECT_EQ(ReadFile("dst/a.job"), "a");
    EXPECT_EQ(ReadFile("outside.txt"), "kept");
}

TEST(NFolderTest, TheCopyFilterRefusesFilesByTarget)
{
    ZandorTest::ScratchDir scratch;
    NFolder source("src");
    std::ofstream("src/a.job") << "a";
    std::ofstream("src/b.job") << "b";
    // The filter gets the source and the destination path. Returning false leaves the file out of
    // both the copy and the returned list.
    const auto accept = [](const std::string&, const std::string& target) {
        return target.find("b.job") == std::string::npos;
    };
    EXPECT_EQ(source.CopyToAndReturnList("dst", true, ".job", nullptr, true, accept),
              std::vector<std::string>{"src/a.job"});
}

TEST(NFolderTest, ClearFolderEmptiesAndKeepsTheFolder)
{
    ZandorTest::ScratchDir scratch;
    NFolder folder("temp");
    // The tree holds an empty folder and a file one level down, so clearing has to go below the
    // top level.
    fs::create_directories("temp/deep/er");
    std::ofstream("temp/deep/file") << "x";
    EXPECT_TRUE(folder.ClearFolder());
    EXPECT_TRUE(fs::is_directory("temp"));
    EXPECT_TRUE(fs::is_empty("temp"));
}

} // namespace
