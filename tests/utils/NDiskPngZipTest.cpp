/*
 * Looks up removable disks, wraps PNG bytes and closes a zip archive, each checked through its
 * results. The disk lookups parse lsblk text that a scripted command runner hands back, so no real
 * disk is needed. The PNG checks feed freshly encoded pictures through decoding, Base64 and
 * streams. The zip checks put an open archive into the global gZipFile, which closing must reset
 * to null; the first of them also needs it null at the start.
 */
#include "utils/NDiskUtils.h"
#include "utils/NImagePNG.h"
#include "utils/NScriptedCommandRunner.h"
#include "utils/NZip.h"

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <filesystem>

namespace {

// The fixture keeps its own pointer to the runner it installs, so that a test can script answers
// and count calls after the code under test has started using it.
class NDiskUtilsTest : public testing::Test {
protected:
    void SetUp() override { NCommandRunner::Install(mRunner); }

    std::shared_ptr<NScriptedCommandRunner> mRunner = std::make_shared<NScriptedCommandRunner>();
};

TEST_F(NDiskUtilsTest, MountPointsOfPartitionsAndDisksBelowMedia)
{
    // The listing mixes the cases to tell apart: a mount point with a space, a carriage return
    // before the newline, a disk mounted without a partition, a rom under /media that must be left
    // out, and a last line without a newline that repeats the first mount point.
    mRunner->SetOutput({"lsblk"},
                       "NAME   MAJ:MIN RM  SIZE RO TYPE MOUNTPOINTS\n"
                       "mmcblk0 179:0  0  29G  0 disk \n"
                       "`-mmcblk0p2 179:2 0 29G 0 part /\n"
                       "sda      8:0    1  15G  0 disk \n"
                       "`-sda1   8:1    1  15G  0 part /media/usb stick\r\n"
                       "sdb      8:16   1   8G  0 disk /media/whole\n"
                       "sr0     11:0    1 1024M 0 rom  /media/cdrom\n"
                       "`-sdc1   8:33   1   4G  0 part /media/usb stick");
    EXPECT_EQ(NDiskUtils::FindRemovableDisk(), "/media/usb stick");
    const std::vector<std::string> expected = {"/media/usb stick", "/media/whole"};
    // Three lines qualify but two paths come back, since /media/usb stick is listed for both sda1
    // and sdc1 and is kept once, at its first place. Each of the two lookups runs lsblk anew,
    // which the call count below confirms.
    EXPECT_EQ(NDiskUtils::FindAllRemovableDisks(), expected);
    // The listing itself runs without a shell; "/media" is filtered here.
    EXPECT_EQ(mRunner->CountCalls({"lsblk"}), 2);
}

TEST_F(NDiskUtilsTest, NoStickOrNoListingGivesNothing)
{
    mRunner->SetOutput({"lsblk"}, "sda 8:0 1 15G 0 disk \n`-sda1 8:1 1 15G 0 part /mnt/data\n");
    EXPECT_EQ(NDiskUtils::FindRemovableDisk(), "");
    EXPECT_TRUE(NDiskUtils::FindAllRemovableDisks().empty());

    // A default-constructed result takes the place of the text set above, and both lookups must
    // again give their empty answers.
    mRunner->SetResult({"lsblk"}, NCommandResult{});
    EXPECT_EQ(NDiskUtils::FindRemovableDisk(), "");
    EXPECT_TRUE(NDiskUtils::FindAllRemovableDisks().empty());
}

TEST_F(NDiskUtilsTest, OnlyPathsBelowMediaWithoutClimbingAreMountPoints)
{
    // The prefix must end at a slash or at the end of the path, so /media passes and /mediafoo
    // does not. Two dots refuse a path wherever they stand: /media/a..b is turned down although it
    // climbs nowhere.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/media/usb", true},        {"/media/usb stick/part 1", true}, {"/media", true},
        {"/media/../etc", false},    {"/media/usb/..", false},          {"/media/a..b", false},
        {"/mediafoo", false},        {"media/usb", false},              {"/mnt/media/usb", false},
        {"", false},
    };
    for (const auto& [path, accepted] : cases) {
        EXPECT_EQ(NDiskUtils::IsAcceptableMountPath(path), accepted) << path;
    }
    mRunner->SetOutput({"lsblk"}, "`-sda1 8:1 1 15G 0 part /media/../home/user\n"
                                  "`-sdb1 8:17 1 15G 0 part /mnt/x/media/y\n"
                                  "`-sdc1 8:33 1 15G 0 part /media/good\n");
    // The first line climbs out of /media and the second has /media/ only in its middle, so one of
    // the three mount points is left.
    EXPECT_EQ(NDiskUtils::FindAllRemovableDisks(), std::vector<std::string>{"/media/good"});
}

TEST_F(NDiskUtilsTest, AMountRootPlacesTheMountPointsInASandbox)
{
    mRunner->SetOutput({"lsblk"}, "`-sda1 8:1 1 15G 0 part /media/stick\n");
    // The root is put in front of a path already found acceptable: /tmp/sandbox and /media/stick
    // become /tmp/sandbox/media/stick. It is static state, so it is set back to empty below, or
    // later lookups would carry the prefix too.
    NDiskUtils::SetMountRoot("/tmp/sandbox");
    EXPECT_EQ(NDiskUtils::FindRemovableDisk(), "/tmp/sandbox/media/stick");
    NDiskUtils::SetMountRoot("");
    EXPECT_EQ(NDiskUtils::FindRemovableDisk(), "/media/stick");
}

// Makes a one-coloured picture with four bytes per pixel, so 300 by 200 takes 240000 bytes before
// encoding. The cast comes first so that the product is computed as size_t.
std::vector<unsigned char> EncodedPng(unsigned width, unsigned height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4, 0x80);
    std::vector<unsigned char> png;
    EXPECT_EQ(lodepng::encode(png, pixels, width, height), 0u);
    return png;
}

TEST(NImagePNGTest, SizeComesFromDecodingAndIsForgottenOnSet)
{
    NUtils::NImagePNG image;
    EXPECT_EQ(image.GetImageSize(), 0);
    std::vector<unsigned char> png = EncodedPng(300, 200);
    image.Set(png);
    // The width is still 0 here because Set does not decode. GetImageSize does, giving 300 * 200 =
    // 60000, and it fills in width and height as it goes, so the order of these checks matters.
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetImageSize(), 60000);
    EXPECT_EQ(image.GetWidth(), 300u);
    EXPECT_EQ(image.GetHeight(), 200u);
    std::vector<unsigned char> other = EncodedPng(2, 3);
    image.Set(other);
    // Setting new bytes drops the height of 200 from the earlier picture, and the new one is
    // unknown until it is decoded.
    EXPECT_EQ(image.GetHeight(), 0u);

    std::vector<unsigned char> garbage = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    image.Set(garbage);
    // Bytes that cannot be decoded count as size 0 but are still held, so Base64Encode works on
    // them unchanged.
    EXPECT_EQ(image.GetImageSize(), 0);
    EXPECT_EQ(image.Base64Encode(), "bm90IHBuZw==");
}

TEST(NImagePNGTest, Base64FollowsTheStandardPadding)
{
    // Lengths 0 to 4 cover each remainder of a division by three: one byte left over gives two
    // padding signs, two give one. In the last row FB FF BF splits into the six-bit values 62, 63,
    // 62, 63, which are the signs + and /, and the bytes above 7F show that no sign extension gets
    // in.
    const struct {
        std::vector<unsigned char> bytes;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{'M'}, "TQ=="},
        {{'M', 'a'}, "TWE="},
        {{'M', 'a', 'n'}, "TWFu"},
        {{0xFB, 0xFF, 0xBF, 0x00}, "+/+/AA=="},
    };
    for (const auto& c : cases) {
        NUtils::NImagePNG image;
        std::vector<unsigned char> bytes = c.bytes;
        image.Set(bytes);
        EXPECT_EQ(image.Base64Encode(), c.text);
    }
}

TEST(NImagePNGTest, StreamFormIsTheRawFileAndReadingTakesTheRest)
{
    std::vector<unsigned char> png = EncodedPng(20, 10);
    NUtils::NImagePNG written;
    written.Set(png);
    auto out = std::make_shared<NUtils::NOutputStream>();
    written.WriteObject(out);
    // The counts are equal because no length or header goes in front of the picture.
    ASSERT_EQ(out->Count(), png.size());
    const std::string trailer = "after";
    out->Write(trailer);

    // What one side wrote is what the other side's input stream receives.
    auto stream = std::make_shared<NUtils::NInputStream>();
    stream->Write(out->ReadAll());
    NUtils::NImagePNG read;
    // With no length in the stream the reader cannot know where the picture ends, so it takes the
    // trailer as well. A picture therefore has to be the last thing written to a stream.
    read.ReadObject(stream);
    std::vector<unsigned char> expected = png;
    expected.insert(expected.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(read.Get(), expected);
    EXPECT_TRUE(stream->IsEmpty());
}

TEST(NZipTest, CloseWritesTheArchiveAndForgetsIt)
{
    ZandorTest::ScratchDir scratch;
    testing::internal::CaptureStdout();
    // With no archive open, closing counts as a success and prints nothing.
    EXPECT_TRUE(QTV::NZip::CloseZipFile());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    int error = 0;
    gZipFile = zip_open("backup.zip", ZIP_CREATE | ZIP_EXCL, &error);
    ASSERT_NE(gZipFile, nullptr);
    // libzip does not copy this buffer and reads it only in zip_close, so it has to outlive the
    // source. The size minus one leaves out the closing zero: 5 of 6 bytes.
    static const char content[] = "setup";
    zip_source_t* source = zip_source_buffer(gZipFile, content, sizeof content - 1, 0);
    ASSERT_GE(zip_file_add(gZipFile, "machine.xml", source, ZIP_FL_OVERWRITE), 0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(QTV::NZip::CloseZipFile("backup.zip"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "zip_close returned 0\n");
    EXPECT_EQ(gZipFile, nullptr);
    EXPECT_TRUE(std::filesystem::exists("backup.zip"));
}

TEST(NZipTest, FailedCloseIsReportedAndTheArchiveDropped)
{
    ZandorTest::ScratchDir scratch;
    std::filesystem::create_directory("stick");
    int error = 0;
    gZipFile = zip_open("stick/backup.zip", ZIP_CREATE, &error);
    ASSERT_NE(gZipFile, nullptr);
    static const char content[] = "setup";
    zip_file_add(gZipFile, "machine.xml", zip_source_buffer(gZipFile, content, sizeof content - 1, 0), 0);
    // The stick is pulled before the archive is written.
    std::filesystem::remove_all("stick");
    // libzip creates the file when closing, so with its folder gone the failure shows up there and
    // not in zip_file_add.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(QTV::NZip::CloseZipFile());
    const std::string console = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 tests for a prefix. The error text behind it comes from
    // the library and is not compared.
    EXPECT_EQ(console.rfind("zip_close returned -1\nZipclose error = ", 0), 0u) << console;
    EXPECT_EQ(gZipFile, nullptr);
}

} // namespace
