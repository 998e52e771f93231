/*
 * Checks how the barcode reader finds its scanner and turns key events into codes. The reader
 * lists /dev/input, probes the event devices with udevadm, opens the one with the scanner's name
 * and reads key records from it; a finished code is announced through mBarcode. A scripted command
 * runner answers the listing and the probes, and a pipe stands for the device, so no hardware is
 * needed. The runner must be installed before the reader looks for devices, and codes arrive on
 * the reader's thread, so the tests wait for them before comparing.
 */
#include "tests/support/ScratchDir.h"
#include "tests/support/TextCount.h"
#include "tests/tracer/PipeInputEventSource.h"
#include "tests/tracer/WorkerTestSupport.h"
#include "tracer/NBarcodeReader.h"
#include "utils/NLog.h"
#include "utils/NManualTickClock.h"
#include "utils/NScriptedCommandRunner.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using TracerTest::PipeInputEventSource;
using TracerTest::WaitUntil;

namespace {

using ZandorTest::Occurrences;

// The argument list is the key under which the runner keeps its answer and counts calls, so it
// must match the reader's command word for word.
const std::vector<std::string> kListing = {"ls", "/dev/input"};

std::vector<std::string> Probe(int device)
{
    return {"udevadm", "info", "-a", "/dev/input/event" + std::to_string(device)};
}

// A cut-down udevadm answer in which the name attribute is the part that differs between devices.
std::string Attributes(const std::string& name)
{
    return "\n  looking at parent device '/devices/pci0000:00/usb1/1-1':\n    ATTRS{name}==\"" + name +
           "\"\n    ATTRS{phys}==\"usb-0000:00:14.0-1/input0\"\n";
}

// Every code the reader announces, kept for the test thread.
class Codes : public NObserver {
public:
    void UpdateObserver(NObservable* source, void*) override
    {
        const std::lock_guard<std::mutex> hold(mLock);
        // The casts are unchecked, so this observer may only be attached to a string parameter.
        // The value is copied under the lock because Get runs on the test thread.
        mCodes.push_back(static_cast<NStringParam*>(static_cast<NParam*>(source))->GetValue());
    }
    // Returns a copy, since a reference would be read without the lock while new codes are being
    // added.
    std::vector<std::string> Get() const
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mCodes;
    }

private:
    mutable std::mutex mLock;
    std::vector<std::string> mCodes;
};

class BarcodeReader : public testing::Test {
protected:
    BarcodeReader()
    {
        // event2 is missing: the scanner on event3 must still be found.
        runner->SetOutput(kListing, "by-id\nby-path\nevent0\nevent1\nevent3\nmice\n");
        runner->SetOutput(Probe(0), Attributes("AT Translated Set 2 keyboard"));
        runner->SetOutput(Probe(3), Attributes(NBarcodeReader::SCANNER_NAME));
        NCommandRunner::Install(runner);
    }
    // The reader goes first, while the codes, the source and the runner its thread uses are still
    // there.
    ~BarcodeReader() override { reader.reset(); }

    // Starts the thread and waits until the device is open.
    void StartReading()
    {
        // Attached before the thread starts, so that the first code is not missed.
        reader->mBarcode.AddObserver(&codes);
        reader->Resume();
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(WaitUntil([this] { return !source->OpenedPaths().empty(); }));
    }

    bool WaitForCodes(size_t count)
    {
        // Stops at the given count or above. The tests compare the whole list afterwards, so a
        // surplus code still shows.
        return WaitUntil([this, count] { return codes.Get().size() >= count; });
    }

    ZandorTest::ScratchDir scratch;
    std::shared_ptr<NScriptedCommandRunner> runner = std::make_shared<NScriptedCommandRunner>();
    std::shared_ptr<PipeInputEventSource> source = std::make_shared<PipeInputEventSource>();
    Codes codes;
    std::unique_ptr<NBarcodeReader> reader = std::make_unique<NBarcodeReader>(source);
};

TEST_F(BarcodeReader, FramedScanIsOneCodeWithoutItsFraming)
{
    StartReading();
    EXPECT_EQ(source->OpenedPaths(), std::vector<std::string>{"/dev/input/event3"});
    // The listing has three event devices numbered 0, 1 and 3. Numbers are taken from the names,
    // so the gap at 2 is not probed.
    EXPECT_EQ(runner->CountCalls(Probe(2)), 0);

    // Ctrl+Shift+B opens the code and Ctrl+Shift+C closes it. What lies between is the code,
    // "123Q", with letters in upper case although no shift is typed for them.
    source->Type({KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_B, KEY_1, KEY_2, KEY_3, KEY_Q, KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_C});

    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes.Get(), std::vector<std::string>{"123Q"});
}

TEST_F(BarcodeReader, EnterEndsAnUnframedCode)
{
    StartReading();
    source->Type({KEY_ENTER});
    source->Type({KEY_A, KEY_0, KEY_9, KEY_Z, KEY_ENTER});

    ASSERT_TRUE(WaitForCodes(1));
    // Gives a second, unwanted code time to arrive before the list is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(codes.Get(), std::vector<std::string>{"A09Z"}) << "a lone Enter is no code";
}

TEST_F(BarcodeReader, RepeatsAndOtherKeysAddNothingAndEachScanIsAnnounced)
{
    // An equal code is announced again once the repeat interval (0 s) has passed since
    // the reader was configured: on the manual clock, not on how fast the thread reads.
    const auto clock = std::make_shared<NManualTickClock>();
    NTickClock::Install(clock);
    StartReading();
    // In Linux key events 1 is a press, 2 an automatic repeat and 0 a release. Only the press
    // counts, so these three records add a single 7.
    source->Write({NInputEventSource::TYPE_KEY, KEY_7, 1});
    source->Write({NInputEventSource::TYPE_KEY, KEY_7, 2});
    source->Write({NInputEventSource::TYPE_KEY, KEY_7, 0});
    source->Type({KEY_MINUS, KEY_DOT, KEY_8, KEY_ENTER});
    ASSERT_TRUE(WaitForCodes(1));
    // The clock stands still until this step; without it the equal second code would not be past
    // the repeat interval.
    clock->AdvanceMs(1);
    source->Type({KEY_7, KEY_8, KEY_ENTER});

    ASSERT_TRUE(WaitForCodes(2));
    EXPECT_EQ(codes.Get(), (std::vector<std::string>{"78", "78"}));
    reader.reset();
}

TEST_F(BarcodeReader, RecordsSplitAcrossReadsAreJoined)
{
    StartReading();
    uint8_t records[4 * NInputEventSource::RECORD_SIZE];
    NInputEventSource::Encode({NInputEventSource::TYPE_KEY, KEY_4, 1}, records);
    NInputEventSource::Encode({NInputEventSource::TYPE_KEY, KEY_2, 1}, records + 24);
    NInputEventSource::Encode({NInputEventSource::TYPE_KEY, KEY_ENTER, 1}, records + 48);
    NInputEventSource::Encode({0, 0, 0}, records + 72);
    // A record is 24 bytes, so pieces of 10 never end where the first three records do: the third
    // piece holds the last 4 bytes of one record and the first 6 of the next. The reader has to
    // keep the remainder. The pause makes it likely that the pieces are read one by one.
    for (size_t at = 0; at < sizeof(records); at += 10) {
        source->WriteBytes(records + at, std::min<size_t>(10, sizeof(records) - at));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes.Get(), std::vector<std::string>{"42"});
}

// The opening Ctrl+Shift+B is typed but no closing one and no Enter, so the pause alone must
// finish the code.
TEST_F(BarcodeReader, StartedCodeWithoutAnEndIsEndedWhenInputPauses)
{
    StartReading();
    source->Type({KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_B, KEY_5, KEY_5});

    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes.Get(), std::vector<std::string>{"55"});
}

TEST_F(BarcodeReader, OverlongCodeIsCut)
{
    StartReading();
    // More presses than MAX_CODE_LENGTH, and no releases, as these add nothing. The first code
    // must be cut to exactly that length.
    for (int i = 0; i < 1100; ++i) {
        source->Write({NInputEventSource::TYPE_KEY, KEY_1, 1});
    }
    source->Write({NInputEventSource::TYPE_KEY, KEY_ENTER, 1});

    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes.Get().front(), std::string(NBarcodeReader::MAX_CODE_LENGTH, '1'));
}

TEST_F(BarcodeReader, ForceInitDropsTheDeviceAndFindsItAgain)
{
    StartReading();
    ASSERT_TRUE(WaitUntil([this] { return reader->mHasReader.GetValue(); }));
    // Counted before the command, so that the higher count afterwards proves a new search and not
    // just a second opening of the known device.
    const int listings = runner->CountCalls(kListing);

    reader->mForceInitCommand->Do(true);

    ASSERT_TRUE(WaitUntil([this] { return source->OpenedPaths().size() == 2; }));
    EXPECT_EQ(source->Closes(), 1);
    EXPECT_GT(runner->CountCalls(kListing), listings);
    source->Type({KEY_9, KEY_ENTER});
    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes.Get(), std::vector<std::string>{"9"});
}

// The source records each attempt to open, including refused ones. After a refusal the reader
// keeps the device it found and opens it again, so mHasReader stays true and the probe runs once.
TEST_F(BarcodeReader, DeviceThatCannotBeOpenedIsTriedAgain)
{
    source->SetOpenResult(NInputEventSource::OpenResult::GRAB_FAILED);
    reader->Resume();

    ASSERT_TRUE(WaitUntil([this] { return source->OpenedPaths().size() >= 2; }));
    EXPECT_TRUE(reader->mHasReader.GetValue());
    EXPECT_EQ(runner->CountCalls(Probe(3)), 1) << "found once, opened again";
}

TEST(BarcodeReaderSearch, WithoutEventDevicesNothingIsProbed)
{
    ZandorTest::ScratchDir scratch;
    const auto runner = std::make_shared<NScriptedCommandRunner>();
    runner->SetOutput(kListing, "by-path\nmice\nmouse0\n");
    NCommandRunner::Install(runner);
    {
        NBarcodeReader reader(std::make_shared<PipeInputEventSource>());
        reader.Resume();
        // Waiting for a second listing makes sure that the first search has run to its end,
        // including any probe it might have made.
        ASSERT_TRUE(WaitUntil([&runner] { return runner->CountCalls(kListing) >= 2; }));
        EXPECT_FALSE(reader.mHasReader.GetValue());
    }
    for (const auto& call : runner->GetCalls()) {
        EXPECT_EQ(call, kListing);
    }
}

TEST(BarcodeReaderSearch, AFailingListingIsLoggedOncePerChangeAndNeverPrinted)
{
    ZandorTest::ScratchDir scratch;
    const auto runner = std::make_shared<NScriptedCommandRunner>();
    NCommandRunner::Install(runner);
    const std::string missing = "ls: cannot access '/dev/input': No such file or directory\n";
    const std::string denied = "ls: cannot open directory '/dev/input': Permission denied\n";
    const auto failing = [](const std::string& errors) { return NCommandResult{true, 2, "", errors}; };
    // This reader is not resumed: the test thread calls GetNumEvents itself, so each call is
    // exactly one look.
    const NBarcodeReader reader(std::make_shared<PipeInputEventSource>());

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The reader's thread looks once a second: each of these is one look.
    const std::vector<std::pair<NCommandResult, int>> looks = {
        {failing(missing), 0}, {failing(missing), 0}, {failing(missing), 0}, {failing(denied), 0},
        {failing(denied), 0},  {NCommandResult{true, 0, "event0\n"}, 1}, {failing(missing), 0},
    };
    for (const auto& [answer, count] : looks) {
        runner->SetResult(kListing, answer);
        EXPECT_EQ(reader.GetNumEvents(), count);
    }
    // Both captures end before the comparisons, so that failure messages of the test itself are
    // printed again.
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string complained = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(complained, "");

    NLog::GetInstance()->WriteLog(NLog::LOG_BLOCKLESS);
    std::ifstream file(NLog::GetLogFileName(NLog::LOG_BLOCKLESS));
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Occurrences(log, "Listing of the input devices failed: "), 3u) << log;
    EXPECT_EQ(Occurrences(log, "failed: ls: cannot access '/dev/input': No such file or directory"), 2u) << log;
    EXPECT_EQ(Occurrences(log, "failed: ls: cannot open directory '/dev/input': Permission denied"), 1u) << log;
}

struct ListingCase {
    const char* output;
    int count;
};

void PrintTo(const ListingCase& listing, std::ostream* out)
{
    std::string names = listing.output;
    // Line breaks and tabs become spaces to keep the description on one line. The cast is needed
    // because isspace is undefined for negative char values.
    std::replace_if(names.begin(), names.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }, ' ');
    *out << listing.count << " in [" << names << "]";
}

class EventDeviceCount : public testing::TestWithParam<ListingCase> {};

// A name counts if "event" is followed by digits alone, so "event", "eventX", "event-1" and
// "event3x" drop out and event12 remains. Any white space separates names, and a number as large
// as 99999999 is not counted.
INSTANTIATE_TEST_SUITE_P(
    Listings, EventDeviceCount,
    testing::Values(ListingCase{"", 0}, ListingCase{"event0\nevent1\nevent2\n", 3},
                    ListingCase{"event\neventX\nevent-1\nevent3x\nevent12\n", 1},
                    ListingCase{"event4  event9\tmice\n", 2}, ListingCase{"event99999999\nevent5\n", 1}));

TEST_P(EventDeviceCount, CountsTheEventDevicesOfTheListing)
{
    const auto runner = std::make_shared<NScriptedCommandRunner>();
    runner->SetOutput(kListing, GetParam().output);
    NCommandRunner::Install(runner);
    const NBarcodeReader reader(std::make_shared<PipeInputEventSource>());
    EXPECT_EQ(reader.GetNumEvents(), GetParam().count);
}

// The runner has no answer for the listing here, and the reader must report 0 devices rather than
// fail.
TEST(BarcodeReaderSearch, ListingThatCannotRunCountsNothing)
{
    const auto runner = std::make_shared<NScriptedCommandRunner>();
    NCommandRunner::Install(runner);
    const NBarcodeReader reader(std::make_shared<PipeInputEventSource>());
    EXPECT_EQ(reader.GetNumEvents(), 0);
}

TEST(BarcodeReaderPart, HasItsRowsAndItsForceInitCommand)
{
    const NBarcodeReader reader(std::make_shared<PipeInputEventSource>());
    EXPECT_EQ(reader.GetUID(), "BARCODE_READER");
    EXPECT_EQ(reader.GetName(), "BarcodeReaderThread");
    EXPECT_EQ(reader.GetTranslatedName(), "Barcode reader (BARCODE_READER)");
    std::vector<std::string> labels;
    for (const auto& status : reader.GetStatuses()) {
        labels.push_back(status->mLabel.GetKey());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"REVISION", "STX", "ETX", "BARCODE_STR", "HAS_READER"}));
    ASSERT_EQ(reader.GetShownCommands().size(), 1U);
    // The shown button must be the same object as the member, not just one with the same text.
    EXPECT_EQ(reader.GetShownCommands().front(), reader.mForceInitCommand);
    EXPECT_EQ(reader.mForceInitCommand->GetLogName(), "<Force Init>");
    EXPECT_FALSE(reader.mForceInitCommand->mCanDo.GetValue()) << "not updated at its creation";
    EXPECT_TRUE(reader.GetSettings().empty());
}

} // namespace
