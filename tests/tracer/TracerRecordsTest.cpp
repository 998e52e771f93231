/*
 * Checks the core's setup and constants records byte by byte, along their way from file to packed
 * global, to unpacked copy and to the board. The expected images are written out by hand, so a
 * change in layout or defaults shows at once. The core's file names are relative, so each test
 * that touches files first enters a scratch folder, through the core fixture or directly. The
 * records are globals, and a test has to load or initialise them before it relies on their
 * contents. The field table at the end ties each named field to its offset and width.
 */
#include "tests/tracer/TracerTestSupport.h"

#include "tracer/SPILink.h"
#include "tracer/TracerRecords.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using TracerTest::CoreOnSimulatedBoard;

namespace {

// The default images, row by row as the record format gives them.
std::vector<uint8_t> DefaultSetupImage()
{
    // These are the first 81 bytes, offsets 0 to 80. Two-byte values stand low byte first: 4d 03
    // at offset 70 is 0x034D, or 845.
    std::vector<uint8_t> image = {0x0c, 0x05, 0x05, 0xf3, 0xf3, 0x09, 0x00, 0x03, 0x00, 0x0f, 0x00, 0x96, 0x00,
                                  0x2d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x64, 0x64, 0x64, 0x64, 0x64, 0x50, 0x50, 0x50, 0x02, 0x00, 0x02, 0x00,
                                  0x0f, 0x00, 0x69, 0x00, 0x19, 0x00, 0x00, 0x00, 0x50, 0x30, 0x50, 0x56, 0xa8,
                                  0xa8, 0xa8, 0x0f, 0x00, 0x00, 0x00, 0x0a, 0x00, 0xff, 0x00, 0x19, 0x00, 0x72,
                                  0x06, 0x72, 0x06, 0x40, 0x06, 0x4d, 0x03, 0x4d, 0x03, 0x60, 0x5c, 0x40, 0x6a,
                                  0x44, 0x30, 0x70};
    // Growing the vector fills offsets 81 to 152 with zeros. The tail then starts at 153 with the
    // four-byte RGlitchLimit of 20 and the one-byte TipCompensation of 1.
    image.resize(153, 0x00);
    const uint8_t tail1[] = {0x14, 0x00, 0x00, 0x00, 0x01};
    image.insert(image.end(), std::begin(tail1), std::end(tail1));
    // Offsets 158 to 173, the four template diameters, are zero. The last 18 bytes bring the image
    // to 174 + 18 = 192.
    image.resize(174, 0x00);
    // Eight zero bytes for the two radius slopes, then 20 at offset 182, 40 at 186, and 1 for each
    // of the two calibration methods at 190 and 191.
    const uint8_t tail2[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14,
                             0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x01, 0x01};
    image.insert(image.end(), std::begin(tail2), std::end(tail2));
    return image;
}

// The first two values take two bytes each, low byte first: 3000 is 0x0BB8, so b8 0b. The six
// after them take one byte each, which puts CSLB at offset 9.
std::vector<uint8_t> DefaultConstantsImage()
{
    // CEMC 3000, CMFC 5000, CST 10, CES 75, CMS 50, CFS 35, CSRB 64, CSLB 192, then the board's bytes.
    return {0xb8, 0x0b, 0x88, 0x13, 10,   75,   50,   35,   64,   192,  0x38, 0x7c, 0x00, 0x00, 0xb6,
            0x80, 0x00, 0x00, 0x3c, 0x73, 0x00, 0x00, 0xd2, 0x00, 0x22, 0x01, 0xc4, 0x09, 0x00, 0x00,
            0x58, 0x02, 0x05, 0x0a, 0x0a, 0x78, 0xb4, 0x2e, 0x0c, 0xf4, 0x70, 0x17, 0x18, 0x15, 0x0a,
            0x00, 0x64, 0x19, 0x00, 0x00, 0xe8, 0x03, 0x64, 0x00, 0x28, 0x0a, 0x1e, 0x19, 0xd0, 0xe4,
            0x85, 0x28, 0x0a, 0x32, 0x07, 0x0a, 0x14, 0x9f, 0x0a, 0x64, 0xfe};
}

// A plain copy of memory with no conversion, so it gives the record format only for the packed
// records.
std::vector<uint8_t> Bytes(const void* data, size_t size)
{
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(begin, begin + size);
}

// A file that is missing or cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> FileBytes(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// An existing file is replaced, and the stream closes on return, so the core can read the whole
// file straight afterwards.
void WriteFile(const char* path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(TracerRecords, DefaultImagesAreByteExact)
{
    // The sizes of the handwritten images are checked first, so that a slip in them is not taken
    // for a fault in the records.
    ASSERT_EQ(DefaultSetupImage().size(), 192U);
    ASSERT_EQ(DefaultConstantsImage().size(), 71U);
    EXPECT_EQ(Bytes(LoadSetupDefaults(), sizeof(SetupRecord)), DefaultSetupImage());
    EXPECT_EQ(Bytes(LoadConstantsDefaults(), sizeof(ConstantsRecord)), DefaultConstantsImage());
    // The loaders also fill the globals, not just the memory they return. The plus copies the
    // packed field, which may be unaligned.
    EXPECT_EQ(+setup.RFrameBevelPos, 845);
    EXPECT_EQ(+setup.RGlitchLimit, 20);
    EXPECT_EQ(+constants.CSLB, 192);
}

TEST(TracerRecords, StartUpWithoutFilesCreatesThemAndSendsTheRecords)
{
    CoreOnSimulatedBoard core;

    ASSERT_EQ(core.Initialize(), 1);

    EXPECT_EQ(FileBytes(SetupFileName), DefaultSetupImage());
    EXPECT_EQ(FileBytes(ConstantsFileName), DefaultConstantsImage());
    // The record is written under a temporary name first, and a finished store leaves nothing
    // behind under that name.
    EXPECT_FALSE(std::filesystem::exists("setup/Setup.dat.tmp"));
    EXPECT_EQ(gSetupFileStatus, SetupFileStatus::CREATED);
    const std::vector<uint8_t> sent = core.Board().CommandBytes();
    // The order counts as much as the content: the opening commands, then 104 to 127 without a
    // gap, then 50 and 51 with the frame bevel positions, and 76, 48 at the end.
    const std::vector<uint8_t> expected = {30,  4,   0,   76,  104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
                                           115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 50,  51,
                                           76,  48};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(std::vector<uint8_t>(core.Board().ConstantsImage().begin(), core.Board().ConstantsImage().end()),
              DefaultConstantsImage());
    const std::vector<uint8_t> image = DefaultSetupImage();
    // The board gets only the first 81 bytes of the setup record. The fields from ArmPivotOffset
    // at offset 81 onwards stay with the core.
    const std::vector<uint8_t> setupStart(image.begin(), image.begin() + 81);
    EXPECT_EQ(std::vector<uint8_t>(core.Board().SetupImage().begin(), core.Board().SetupImage().end()), setupStart);
    EXPECT_EQ(core.Board().LastData(50), (std::vector<uint8_t>{0x4d, 0x03}));
    EXPECT_TRUE(core.Board().Violations().empty());
    EXPECT_TRUE(core.Output().Contains("Creating and writing defaults to Setup File!"));
    EXPECT_TRUE(core.Output().Contains("End of App Init, 12 vs 12\n"));
}

TEST(TracerRecords, ExistingFilesAreLoadedAndSent)
{
    CoreOnSimulatedBoard core;
    std::vector<uint8_t> image = DefaultSetupImage();
    image[70] = 0x10;  // RFrameBevelPos 0x0310 = 784
    image[0] = 0x07;
    // The file has to be in place before Initialize(), which would otherwise create one from the
    // defaults.
    WriteFile(SetupFileName, image);

    ASSERT_EQ(core.Initialize(), 1);

    EXPECT_EQ(gSetupFileStatus, SetupFileStatus::LOADED);
    EXPECT_EQ(+setup.RFrameBevelPos, 0x0310);
    // Loading has to reach both copies, since the core works with the packed record and the
    // unpacked one side by side.
    EXPECT_EQ(unpackedSetup.RFrameBevelPos, 0x0310);
    EXPECT_EQ(core.Board().SetupImage()[0], 0x07);
    EXPECT_EQ(core.Board().LastData(50), (std::vector<uint8_t>{0x10, 0x03}));
    // A good file is only read. Start-up must not write it again.
    EXPECT_EQ(FileBytes(SetupFileName), image);
}

TEST(TracerRecords, ShortSetupFileKeepsDefaultsBeyondItsEndAndStaysAsItIs)
{
    CoreOnSimulatedBoard core;
    std::vector<uint8_t> image = DefaultSetupImage();
    image[0] = 0x22;
    // The cut keeps KPValue at offset 0 but drops RGlitchLimit at 153 and AllowedSlope at 186.
    // Those two have to show their defaults, 20 and 40.
    image.resize(100);
    WriteFile(SetupFileName, image);

    ASSERT_EQ(core.Initialize(), 1);

    EXPECT_EQ(gSetupFileStatus, SetupFileStatus::SHORT);
    EXPECT_EQ(+setup.KPValue, 0x22);
    EXPECT_EQ(+setup.RGlitchLimit, 20);
    EXPECT_EQ(+setup.AllowedSlope, 40);
    // The short file is neither filled up nor replaced, so whatever it still holds is not lost.
    EXPECT_EQ(FileBytes(SetupFileName), image);
    EXPECT_TRUE(core.Output().Contains("Setup File is too short (100 of 192 bytes)!"));
}

TEST(TracerRecords, UnreadableSetupFileIsNeverReplacedByDefaults)
{
    CoreOnSimulatedBoard core;
    // A directory in the file's place exists but cannot be read as a record. Start-up has to tell
    // this from a missing file, which it would create.
    std::filesystem::create_directories("setup/Setup.dat");

    core.Initialize();

    EXPECT_TRUE(std::filesystem::is_directory("setup/Setup.dat"));
    EXPECT_EQ(Bytes(&setup, sizeof(setup)), DefaultSetupImage());
}

// A record's name that holds a link or a FIFO is no record: the start reads neither
// through the link nor waits on the FIFO, keeps the defaults and leaves both in place.
TEST(TracerRecords, ARecordThatIsALinkOrAFifoIsNeitherReadThroughNorWaitedOn)
{
    CoreOnSimulatedBoard core;
    std::vector<uint8_t> image = DefaultSetupImage();
    // The marked first byte gives away a read through the link: setup would then start with 0x33
    // instead of the default 0x0c.
    image[0] = 0x33;
    WriteFile("other/elsewhere.dat", image);
    std::filesystem::create_directories("setup");
    // The target is absolute because a relative one would be resolved from the link's own folder,
    // setup, and not from the scratch folder.
    std::filesystem::create_symlink(std::filesystem::absolute("other/elsewhere.dat"), SetupFileName);
    // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a core that tried would hang the test.
    ASSERT_EQ(::mkfifo(ConstantsFileName, 0600), 0);

    core.Initialize();

    EXPECT_EQ(gSetupFileStatus, SetupFileStatus::UNREADABLE);
    EXPECT_EQ(Bytes(&setup, sizeof(setup)), DefaultSetupImage());
    EXPECT_TRUE(std::filesystem::is_symlink(SetupFileName));
    EXPECT_TRUE(std::filesystem::is_fifo(ConstantsFileName));
    EXPECT_EQ(FileBytes("other/elsewhere.dat"), image);
}

// A record is never written through a link at its temporary name, nor is anything
// the core writes with its folders made.
TEST(TracerRecords, ARecordIsNeverWrittenThroughALink)
{
    ZandorTest::ScratchDir scratch;
    const std::vector<uint8_t> other = {1, 2, 3};
    WriteFile("other/elsewhere.dat", other);
    std::filesystem::create_directories("setup");
    std::filesystem::create_symlink(std::filesystem::absolute("other/elsewhere.dat"), "setup/Setup.dat.tmp");
    std::filesystem::create_symlink(std::filesystem::absolute("other/elsewhere.dat"), "setup/debug.csv");
    // Defaults go into the packed record first and are unpacked after, so both copies agree before
    // the store is tried.
    LoadSetupDefaults();
    UnpackSetup();

    EXPECT_EQ(StoreSetupFile(), 0);
    // Append mode would have created or extended the link's target, so a null result is needed as
    // well as the unchanged file below.
    EXPECT_EQ(fopen_mkdir("setup/debug.csv", "a"), nullptr);

    EXPECT_EQ(FileBytes("other/elsewhere.dat"), other);
    // A failed temporary file must not end up under the record's real name.
    EXPECT_FALSE(std::filesystem::exists(SetupFileName));
}

TEST(TracerRecords, StoreWritesTheWholeRecordAndRefreshesTheUnpackedCopy)
{
    ZandorTest::ScratchDir scratch;
    LoadSetupDefaults();
    UnpackSetup();
    // The change is made in the packed record, which is what the store writes. Nothing calls
    // UnpackSetup() after this, so the new values in the unpacked copy below can only come from
    // the store.
    setup.SizeOff1 = -1234;
    setup.ArmPivotOffset = 0.25F;

    ASSERT_EQ(StoreSetupFile(), 1);

    EXPECT_EQ(FileBytes(SetupFileName), Bytes(&setup, sizeof(setup)));
    EXPECT_FALSE(std::filesystem::exists("setup/Setup.dat.tmp"));
    EXPECT_EQ(unpackedSetup.SizeOff1, -1234);
    EXPECT_FLOAT_EQ(unpackedSetup.ArmPivotOffset, 0.25F);
}

TEST(TracerRecords, FailedStoreKeepsTheFileAndTheUnpackedCopy)
{
    ZandorTest::ScratchDir scratch;
    LoadSetupDefaults();
    UnpackSetup();
    // A first good store provides the file that the failed one has to leave alone.
    ASSERT_EQ(StoreSetupFile(), 1);
    const std::vector<uint8_t> before = FileBytes(SetupFileName);
    // A folder in the way of the temporary file: nothing can be written.
    std::filesystem::create_directories("setup/Setup.dat.tmp/blocked");
    setup.SizeOff1 = 77;

    EXPECT_EQ(StoreSetupFile(), 0);

    EXPECT_EQ(FileBytes(SetupFileName), before);
    // The unpacked copy follows only after a successful write. It still holds the 0 from the
    // defaults, not the 77 that never reached the disk.
    EXPECT_EQ(unpackedSetup.SizeOff1, 0);
}

TEST(TracerRecords, PackingIsTheReverseOfUnpacking)
{
    LoadSetupDefaults();
    // The changed values cover a negative number, a one-byte field moved off its default of 1, and
    // a float, so sign, width and bit pattern all have to survive the round trip.
    setup.LeftEyeAxisOff = -321;
    setup.TipCompensation = 0;
    setup.RadiusCompSlopeP = 0.125F;
    UnpackSetup();
    const std::vector<uint8_t> packed = Bytes(&setup, sizeof(setup));
    // The packed record is overwritten with a filler, so bytes that PackSetup() does not write
    // stand out as 0xEE.
    std::memset(&setup, 0xEE, sizeof(setup));

    PackSetup();

    EXPECT_EQ(Bytes(&setup, sizeof(setup)), packed);

    LoadConstantsDefaults();
    UnpackConstants();
    std::memset(&constants, 0, sizeof(constants));
    PackConstants();
    EXPECT_EQ(Bytes(&constants, sizeof(constants)), DefaultConstantsImage());
}

TEST(TracerRecords, FailedBoardStartUpIsNotReportedAsInitialised)
{
    CoreOnSimulatedBoard core;
    // The failure has to be arranged before Initialize(), which opens the board.
    core.Board().SetOpenFails(true);

    EXPECT_EQ(core.Initialize(), 0);

    EXPECT_EQ(Error, ERROR_BOARD_LINK);
    // The records are there all the same, for the settings that point into them.
    EXPECT_EQ(FileBytes(SetupFileName), DefaultSetupImage());
    // Loading and unpacking the records does not depend on the board.
    EXPECT_EQ(unpackedSetup.RFrameBevelPos, 845);
}

TEST(TracerRecords, MissingFoldersAreCreated)
{
    ZandorTest::ScratchDir scratch;
    FILE* file = fopen_mkdir("a/b/c/file.txt", "w");
    // The check has to stop the test here, as fclose must not be given a null pointer. The caller
    // owns the opened file and closes it.
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // With the slash at the end, the last folder is created too.
    mkpath("x/y/");
    EXPECT_TRUE(std::filesystem::is_directory("x/y"));
    EXPECT_TRUE(std::filesystem::exists("a/b/c/file.txt"));
}


// Little-endian bytes of a field's value (a copy: the packed field may be unaligned).
template <typename T> std::vector<uint8_t> ValueBytes(T value)
{
    // The length comes from the field's own type, so a field declared too wide or too narrow
    // already differs from the expected slice in size.
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// The bytes of an array field where the record holds it (its elements may be unaligned).
template <typename Record> std::vector<uint8_t> ArrayBytes(const Record& record, size_t offset, size_t size)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record) + offset;
    return std::vector<uint8_t>(bytes, bytes + size);
}

// One row of the record format. The two functions fetch the field's bytes when called, not when
// the table is built: the table is set up before the tests run, when the records have not been
// loaded.
struct SetupField {
    const char* name;
    size_t offset;
    size_t width;
    std::vector<uint8_t> (*packed)();
    std::vector<uint8_t> (*unpacked)();
};

// The name serves three times: as text for failure messages, and as the member of each record. The
// lambdas capture nothing, so they convert to plain function pointers.
#define FIELD(name, offset, width) \
    SetupField{#name, offset, width, [] { return ValueBytes(setup.name); }, [] { return ValueBytes(unpackedSetup.name); }}
// The offset is taken from each record type separately, because the unpacked one may have padding
// and place the array elsewhere. The number given in the table is left for the test to check.
#define ARRAY(name, offset, width) \
    SetupField{#name, offset, width, \
               [] { return ArrayBytes(setup, offsetof(SetupRecord, name), sizeof(setup.name)); }, \
               [] { return ArrayBytes(unpackedSetup, offsetof(UnpackedSetupRecord, name), sizeof(unpackedSetup.name)); }}

// The record format, field by field: two fields that swap places or widths show up
// even where their defaults are equal.
const SetupField kSetupFields[] = {
    FIELD(KPValue, 0, 1), FIELD(RightMidSpeedOff, 1, 1), FIELD(LeftMidSpeedOff, 2, 1),
    FIELD(RightFinalSpeedOff, 3, 1), FIELD(LeftFinalSpeedOff, 4, 1), ARRAY(BoardParams5, 5, 16),
    FIELD(RightEyeAxisOff, 21, 2), FIELD(LeftEyeAxisOff, 23, 2), FIELD(PatternLensAxisAdj, 25, 2),
    FIELD(MetalFrameSpeed, 27, 1), FIELD(PlasticFrameSpeed, 28, 1), FIELD(MetalWrapFrameSpeed, 29, 1),
    FIELD(PlasticWrapFrameSpeed, 30, 1), FIELD(BoardSpeed31, 31, 1), FIELD(PatternSpeed, 32, 1),
    FIELD(RimlessSpeed, 33, 1), FIELD(BevelSpeed, 34, 1), ARRAY(BoardParams35, 35, 8), FIELD(BoardParam43, 43, 4),
    FIELD(PlasticFrameRBias, 47, 1), FIELD(MetalWrapFrameRBias, 48, 1), FIELD(PlasticWrapFrameRBias, 49, 1),
    FIELD(MetalFrameRBias, 50, 1), FIELD(PatternRBias, 51, 1), FIELD(RimlessRBias, 52, 1), FIELD(BevelRBias, 53, 1),
    ARRAY(BoardParams54, 54, 10), FIELD(PatternBevelPos, 64, 2), FIELD(RimlessBevelPos, 66, 2),
    FIELD(LensBevelPos, 68, 2), FIELD(RFrameBevelPos, 70, 2), FIELD(LFrameBevelPos, 72, 2),
    FIELD(PlasticFrameZBias, 74, 1), FIELD(MetalWrapFrameZBias, 75, 1), FIELD(PlasticWrapFrameZBias, 76, 1),
    FIELD(MetalFrameZBias, 77, 1), FIELD(PatternZBias, 78, 1), FIELD(RimlessZBias, 79, 1), FIELD(BevelZBias, 80, 1),
    FIELD(ArmPivotOffset, 81, 4), FIELD(SizeOff1, 85, 4), FIELD(SizeOff2, 89, 4), FIELD(PatternSizeOff, 93, 4),
    FIELD(PatternCOffset, 97, 4), FIELD(LensSizeOff, 101, 4), FIELD(BevelLensCOffset, 105, 4),
    FIELD(FrameAOffset, 109, 4), FIELD(FrameBOffset, 113, 4), FIELD(PatternAOffset, 117, 4),
    FIELD(PatternBOffset, 121, 4), FIELD(BevelLensAOffset, 125, 4), FIELD(BevelLensBOffset, 129, 4),
    FIELD(DBLOffset, 133, 4), FIELD(FrameMetalCOffset, 137, 4), FIELD(FrameMetalWrapCOffset, 141, 4),
    FIELD(FramePlaticCOffset, 145, 4), FIELD(FramePlasticWrapCOffset, 149, 4), FIELD(RGlitchLimit, 153, 4),
    FIELD(TipCompensation, 157, 1), FIELD(RightTemplateDiameter, 158, 4), FIELD(LeftTemplateDiameter, 162, 4),
    FIELD(PatternTemplateDiameter, 166, 4), FIELD(LensTemplateDiameter, 170, 4), FIELD(RadiusCompSlopeF, 174, 4),
    FIELD(RadiusCompSlopeP, 178, 4), FIELD(AllowedCircDeviation, 182, 4), FIELD(AllowedSlope, 186, 4),
    FIELD(FrameCalMethod, 190, 1), FIELD(PatternCalMethod, 191, 1),
};

#undef FIELD
#undef ARRAY

TEST(TracerRecords, EveryNamedFieldSitsAtItsOwnOffsetAndWidth)
{
    CoreOnSimulatedBoard core;
    // Every byte differs from every other, so a field read from any other place or
    // with any other width reads other bytes.
    std::vector<uint8_t> image(sizeof(SetupRecord));
    // The bytes run from 1 to 192, so they fit into uint8_t without repeating and none is zero.
    // RFrameBevelPos at offset 70 has to read 71, 72.
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i + 1);
    }
    WriteFile(SetupFileName, image);
    core.Initialize();
    // Had the file been rejected, the fields would hold defaults and each comparison below would
    // fail for the wrong reason.
    ASSERT_EQ(gSetupFileStatus, SetupFileStatus::LOADED);

    size_t covered = 0;
    for (const SetupField& field : kSetupFields) {
        SCOPED_TRACE(field.name);
        const std::vector<uint8_t> expected(image.begin() + static_cast<long>(field.offset),
                                            image.begin() + static_cast<long>(field.offset + field.width));
        EXPECT_EQ(field.packed(), expected);
        EXPECT_EQ(field.unpacked(), expected);
        // Each row has to start where the one before ended, so the table must stay in offset
        // order: BoardParams5 covers 5 to 20 and the next field starts at 21.
        EXPECT_EQ(field.offset, covered) << "the table leaves a gap or an overlap";
        covered = field.offset + field.width;
    }
    // The last row ends at 191 + 1 = 192. A field added to the record without a row in the table
    // fails here.
    EXPECT_EQ(covered, sizeof(SetupRecord));
}

} // namespace
