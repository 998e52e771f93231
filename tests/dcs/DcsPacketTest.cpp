/*
 * Exercises NDcsPacket in both directions: records are framed and sent through a stream, received
 * bytes are cut into a frame, checked and split into records, and packets are written to and read
 * from job files. A frame is FS, the block of record lines, RS, a CRC line and GS. Most tests feed
 * hand-made bytes through a stream or a file and compare the packet's records, texts and validity
 * with them. Record text has two forms, the normalised one that goes on the wire and the line as
 * it came, which is what job files keep.
 */
#include "DcsTestSupport.h"
#include "utils/NLog.h"
#include "utils/NWException.h"
#include "tests/support/FileText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using DcsTest::PacketOf;
using ZandorTest::ReadFile;

namespace {

// FS opens a frame, RS ends the record block and GS closes the frame.
const std::string FS = "\x1C";
const std::string RS = "\x1E";
const std::string GS = "\x1D";

// The CRC is taken as text, so that a test can also frame a wrong value or one that is no number.
// For "JOB=1\r\n" and "63573" the result is FS, JOB=1, CR LF, RS, CRC=63573, CR LF, GS.
std::string Frame(const std::string& block, const std::string& crc)
{
    return FS + block + RS + "CRC=" + crc + "\r\n" + GS;
}

// Holds all the bytes from the start, so a receive never has to wait for more of them to arrive.
std::shared_ptr<NUtils::NInputStream> StreamOf(const std::string& bytes)
{
    auto stream = std::make_shared<NUtils::NInputStream>();
    stream->Write(bytes);
    return stream;
}

using PacketFixture = DcsTest::Fixture;

} // namespace

// 0x31C3 is the published check value of this CRC for "123456789". GetCRC also covers the RS that
// follows the block, so an empty block gives the CRC of the single byte 0x1E, 0xF3FF or 62463, and
// not 0.
TEST(DcsCrc, IsCrc16Xmodem)
{
    EXPECT_EQ(NDcsPacket::ComputeCRC("123456789", 9), 0x31C3);
    EXPECT_EQ(NDcsPacket::GetCRC(""), 62463);
    EXPECT_EQ(NDcsPacket::GetCRC("JOB=1\r\n"), 63573);
    // Bytes from 0x80 on count as 128 to 255.
    EXPECT_EQ(NDcsPacket::ComputeCRC("\xFF", 1), 0x1EF0);
}

// The wire form is normalised: "A=1,2;3" goes out as "A=1;2;3" and the label of "b=?" as "B". The
// CRC covers that form and not the lines as given.
TEST_F(PacketFixture, FixedPacketsAreFramedByteForByte)
{
    const struct {
        std::vector<std::string> lines;
        std::string frame;
    } cases[] = {
        {{"JOB=1"}, Frame("JOB=1\r\n", "63573")},
        {{}, Frame("", "62463")},
        {{"REQ=INI"}, Frame("REQ=INI\r\n", std::to_string(NDcsPacket::GetCRC("REQ=INI\r\n")))},
        // A record with an empty text adds neither a line nor a line end.
        {{"JOB=1", "=5", "DO=B"}, Frame("JOB=1\r\nDO=B\r\n", std::to_string(NDcsPacket::GetCRC("JOB=1\r\nDO=B\r\n")))},
        {{"A=1,2;3", "b=?"}, Frame("A=1;2;3\r\nB=?\r\n", std::to_string(NDcsPacket::GetCRC("A=1;2;3\r\nB=?\r\n")))},
    };
    for (const auto& c : cases) {
        const auto packet = PacketOf(c.lines);
        EXPECT_EQ(packet->GetFrame(), c.frame);
        // The packet's text is the frame's block alone, from behind the FS up to the RS.
        EXPECT_EQ(packet->toString(), c.frame.substr(1, c.frame.find(RS) - 1));
    }
}

TEST_F(PacketFixture, SendPacketWritesTheFrameAndWaitsForTheDrain)
{
    const auto packet = PacketOf({"JOB=1"});
    auto stream = std::make_shared<NUtils::NOutputStream>();
    // A transport that takes the bytes out, as the link's thread does.
    std::string sent;
    // SendPacket returns once the stream has been emptied, so something must take the bytes out
    // while it waits. The thread has its own 5 s limit, so the join below returns even if nothing
    // was sent.
    std::thread transport([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (sent.empty() && std::chrono::steady_clock::now() < deadline) {
            // P and V enclose the read, so that it does not overlap with a write to the shared
            // stream.
            stream->P();
            sent = stream->ReadAll();
            stream->V();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    packet->SendPacket(stream);
    transport.join();
    // Read only after the join, which is why the string needs no lock of its own.
    EXPECT_EQ(sent, Frame("JOB=1\r\n", "63573"));
    // Shows that the send ends with the drain and does not sit out some longer wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A packet is valid with at least one record and a CRC that matches or is not there to compare, so
// an empty block is refused even with its right CRC, 62463. The number is compared whole: 129109
// is 63573 + 65536 and would match if cut to 16 bits. Text before FS, blank lines, 0x1A bytes and
// NULs after GS do no harm.
TEST_F(PacketFixture, ReceivedPacketValidity)
{
    // checked: a CRC line came and its value matches the frame.
    const struct {
        // Where 0x1A stands before a B, the literal is split in two, because "\x1AB" would be read
        // as one longer hex escape.
        std::string bytes;
        bool valid;
        size_t records;
        // Differs from valid: a frame without a CRC line can be valid but was never checked.
        bool checked;
    } cases[] = {
        {Frame("JOB=1\r\n", "63573"), true, 1, true},
        {Frame("JOB=1\r\n", "63574"), false, 1, false},
        {"abc\r\n" + Frame("JOB=1\r\n", "63573"), true, 1, true},
        {FS + "JOB=1\nDO=B\n" + RS + GS, true, 2, false},
        {FS + "JOB=1\rDO=B\r" + RS + GS, true, 2, false},
        {FS + "\r\n  \r\n  JOB=1  \r\n\r\n" + RS + GS, true, 1, false},
        {FS + "JO\x1A" + "B=1\r\n" + RS + GS + std::string(3, '\0'), true, 1, false},
        {FS + "JOB=1\r\n" + RS + "CRC=63573\r\n\x1A" + GS + std::string(3, '\0'), true, 1, true},
        {Frame("", "62463"), false, 0, false},
        {Frame("", "0"), false, 0, false},
        // No CRC, a zero CRC or one that is no number: nothing to compare for validity,
        // and a line that came does not check unless its value is the frame's.
        {Frame("JOB=1\r\n", "0"), true, 1, false},
        {Frame("JOB=1\r\n", "abc"), true, 1, false},
        {Frame("JOB=1\r\n", "-63573"), false, 1, false},
        {Frame("JOB=1\r\n", "129109"), false, 1, false},
        {FS + "JOB=1\r\n" + RS + "crc=63573\r\n" + GS, true, 1, true},
        // A CRC line inside the block is taken, but the block it covers holds it.
        {FS + "JOB=1\r\nCRC=63573\r\n" + RS + GS, false, 1, false},
    };
    for (const auto& c : cases) {
        NDcsPacket packet;
        packet.RecvPacket(StreamOf(c.bytes));
        // The message shows the bytes in escaped form, as control characters would not be readable
        // in the test output.
        EXPECT_EQ(packet.IsValid(), c.valid) << NLog::GetCStyleSafeString(c.bytes);
        EXPECT_EQ(packet.GetNumRecords(), c.records) << NLog::GetCStyleSafeString(c.bytes);
        EXPECT_EQ(packet.HasCheckedCrc(), c.checked) << NLog::GetCStyleSafeString(c.bytes);
    }
}

// Two frames can arrive back to back. A receive must stop behind the first GS, or the second
// packet would be lost.
TEST_F(PacketFixture, ReceiveTakesOneFrameAndLeavesTheNext)
{
    const std::string first = Frame("JOB=1\r\n", "63573");
    const std::string second = Frame("JOB=2\r\n", std::to_string(NDcsPacket::GetCRC("JOB=2\r\n")));
    auto stream = StreamOf(first + second);
    NDcsPacket one;
    one.RecvPacket(stream);
    EXPECT_TRUE(one.IsValid());
    // The raw text keeps everything of the frame, the control bytes and the CRC line included.
    EXPECT_EQ(one.GetRawText(), first);
    EXPECT_EQ(stream->Count(), second.size());
    NDcsPacket two;
    two.RecvPacket(stream);
    EXPECT_TRUE(two.IsValid());
    EXPECT_EQ(two.findRecord("JOB")->GetValue(0)->Get(), "2");
    EXPECT_TRUE(stream->IsEmpty());
}

// With neither RS nor GS, all that is left in the stream counts as the block. It is valid because
// it holds a record and no CRC to compare.
TEST_F(PacketFixture, FrameWithoutEndTakesTheWholeStream)
{
    auto stream = StreamOf(FS + "JOB=1\r\n");
    NDcsPacket packet;
    packet.RecvPacket(stream);
    EXPECT_TRUE(stream->IsEmpty());
    EXPECT_TRUE(packet.IsValid());
}

TEST_F(PacketFixture, StreamWithoutFrameStartIsEmptiedAndRefused)
{
    auto stream = StreamOf("no frame here");
    NDcsPacket packet;
    // The bytes are used up although the call fails, so the next receive does not meet them again.
    EXPECT_DCS_ERROR(packet.RecvPacket(stream), "IO_STREAM_EMPTY");
    EXPECT_TRUE(stream->IsEmpty());
    EXPECT_EQ(packet.GetNumRecords(), 0U);
}

TEST_F(PacketFixture, OverlongFrameIsDroppedWithAClearError)
{
    // The label alone puts the block 4 bytes over the limit. The frame is dropped up to and
    // including its GS, and "tail" stays for the next receive.
    auto stream = StreamOf(FS + "REM=" + std::string(NDcsPacket::MAX_PACKET_BYTES, 'x') + RS + GS + "tail");
    NDcsPacket packet;
    EXPECT_DCS_ERROR(packet.RecvPacket(stream), "ERR_PACKET_TOO_LONG");
    EXPECT_EQ(packet.GetNumRecords(), 0U);
    EXPECT_EQ(stream->ReadAll(), "tail");
}

TEST_F(PacketFixture, AddingARecordForgetsTheReceivedCrc)
{
    NDcsPacket packet;
    // 63574 is one more than the right CRC, so the packet starts out invalid.
    packet.RecvPacket(StreamOf(Frame("JOB=1\r\n", "63574")));
    EXPECT_FALSE(packet.IsValid());
    packet.addRecord(std::make_unique<NDcsRecord>("DO=B"));
    // The received CRC described the old block. Once a record is added it is reset to 0, which
    // means nothing to compare, and the packet becomes valid.
    EXPECT_EQ(packet.GetReceivedCRC(), 0);
    EXPECT_TRUE(packet.IsValid());
    EXPECT_EQ(packet.GetDecodedText(), "JOB=1\r\nDO=B\r\n");
    packet.addRecordFront(std::make_unique<NDcsRecord>("ANS=1"));
    EXPECT_EQ(packet.GetDecodedText(), "ANS=1\r\nJOB=1\r\nDO=B\r\n");
}

TEST_F(PacketFixture, PacketWhoseCrcIsZeroIsAcceptedUncompared)
{
    // Search a one-record packet whose block and RS give the CRC 0.
    for (int n = 0; n < 200000; ++n) {
        const std::string line = "JOB=" + std::to_string(n);
        if (NDcsPacket::GetCRC(line + "\r\n") == 0) {
            const auto packet = PacketOf({line});
            EXPECT_EQ(packet->GetFrame(), Frame(line + "\r\n", "0"));
            NDcsPacket received;
            received.RecvPacket(StreamOf(packet->GetFrame()));
            EXPECT_TRUE(received.IsValid());
            // The line of 0 came and matches: the frame checks, as one without a line,
            // whose CRC would be the same, does not.
            EXPECT_TRUE(received.HasCheckedCrc());
            NDcsPacket bare;
            bare.RecvPacket(StreamOf(FS + line + "\r\n" + RS + GS));
            EXPECT_TRUE(bare.IsValid());
            EXPECT_FALSE(bare.HasCheckedCrc());
            // A record added in memory forgets that a line came.
            received.addRecord(std::make_unique<NDcsRecord>("DO=B"));
            EXPECT_FALSE(received.HasCheckedCrc());
            return;
        }
    }
    GTEST_SKIP() << "no such job number below 200000";
}

// The two searches differ. findRecord ignores case and outer blanks and scans everything behind
// the given record; findNextRecord compares the label exactly and looks only at the record
// directly behind.
TEST_F(PacketFixture, FindRecordAndFindNextRecord)
{
    const auto packet = PacketOf({"TRCFMT=1;4;E;R;F", "R=1;2", "r=3", "JOB=1"});
    NDcsRecord* header = packet->findRecord("trcfmt");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(packet->findRecord("R", header), packet->GetRecord(1));
    EXPECT_EQ(packet->findRecord("R", packet->GetRecord(1)), packet->GetRecord(2));
    // The search begins behind the given record and does not wrap round, so the last record does
    // not find itself.
    EXPECT_EQ(packet->findRecord("JOB", packet->GetRecord(3)), nullptr);
    EXPECT_EQ(packet->findRecord("XYZ"), nullptr);
    for (const char* asked : {" JOB", "JOB ", "Job"}) {
        EXPECT_EQ(packet->findRecord(asked), packet->GetRecord(3)) << "\"" << asked << "\"";
    }
    // Has the same text as a record of the packet but is another object. Records are matched by
    // address, so it is no valid starting point here and removes nothing below.
    const NDcsRecord stranger("JOB=1");
    EXPECT_EQ(packet->findRecord("JOB", &stranger), nullptr);
    EXPECT_EQ(packet->findNextRecord("R", header), packet->GetRecord(1));
    EXPECT_EQ(packet->findNextRecord("r", header), nullptr);
    // A JOB record does exist further on, but the one directly behind the header is an R.
    EXPECT_EQ(packet->findNextRecord("JOB", header), nullptr);
    EXPECT_EQ(packet->findNextRecord("R", packet->GetRecord(3)), nullptr);

    packet->RemoveRecord(packet->GetRecord(2));
    EXPECT_EQ(packet->GetNumRecords(), 3U);
    packet->RemoveRecord(&stranger);
    EXPECT_EQ(packet->GetNumRecords(), 3U);
}

TEST_F(PacketFixture, JobFileHoldsTheLinesEndedByLineFeeds)
{
    std::filesystem::create_directory("savedJobs");
    const auto packet = PacketOf({"JOB=123", "REM=a, b", "A=1,2;3"});
    // A record built from a bare label has no line of its own: its text stands in.
    packet->addRecord(std::make_unique<NDcsRecord>("DO"));
    // The backslash is taken as a folder separator, so the file lands inside savedJobs.
    packet->WritePacket("savedJobs\\123.job");
    // The lines are stored as they were given, with the comma in "A=1,2;3" that the wire form
    // turns into a semicolon, and they end in LF where the wire uses CR LF.
    EXPECT_EQ(ReadFile("savedJobs/123.job"), "JOB=123\nREM=a, b\nA=1,2;3\nDO=\n");
    EXPECT_FALSE(std::filesystem::exists("savedJobs/123.job.tmp"));

    PacketOf({"JOB=124"})->WritePacket("savedJobs/123.job");
    EXPECT_EQ(ReadFile("savedJobs/123.job"), "JOB=124\n");
    // An empty file name is accepted without an error.
    PacketOf({"JOB=1"})->WritePacket("");
}

// An interrupted earlier save can leave a longer temporary file behind: the next save
// must not keep its tail.
TEST_F(PacketFixture, ASaveOverALongerLeftoverTemporaryLeavesExactlyTheNewJob)
{
    std::filesystem::create_directory("savedJobs");
    {
        std::ofstream leftover("savedJobs/7.job.tmp", std::ios::binary);
        // Far longer than the job saved next, so writing over it without cutting it first would
        // leave a run of x in the result.
        leftover << "JOB=7\nREM=" << std::string(4096, 'x') << "\n";
    }
    PacketOf({"JOB=7", "DO=B"})->WritePacket("savedJobs/7.job");
    EXPECT_EQ(ReadFile("savedJobs/7.job"), "JOB=7\nDO=B\n");
    EXPECT_FALSE(std::filesystem::exists("savedJobs/7.job.tmp"));
}

TEST_F(PacketFixture, FailedJobFileWriteIsReportedAndKeepsTheOldJob)
{
    const auto packet = PacketOf({"JOB=1"});
    // Caught by hand, because the message must name the file as well as carry the right key.
    try {
        packet->WritePacket("noSuchFolder/1.job");
        FAIL() << "no exception";
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(error.GetMessage().GetKey(), "ERR_JOB_FILE_WRITE");
        EXPECT_NE(error.ToString().find("noSuchFolder/1.job"), std::string::npos);
    }

    std::filesystem::create_directory("savedJobs");
    PacketOf({"JOB=1", "DO=B"})->WritePacket("savedJobs/1.job");
    // The temporary file cannot be made: the stored job must stay whole.
    std::filesystem::create_directory("savedJobs/1.job.tmp");
    EXPECT_DCS_ERROR(PacketOf({"JOB=1"})->WritePacket("savedJobs/1.job"), "ERR_JOB_FILE_WRITE");
    EXPECT_EQ(ReadFile("savedJobs/1.job"), "JOB=1\nDO=B\n");
}

// The blanks at the line ends are dropped, while the one inside "2000, 2001" stays in the stored
// line. ToString gives the normalised "R=2000;2001" instead, and both ways in, file and wire, must
// agree.
TEST_F(PacketFixture, TextTracesAreStoredTrimmedLikeEveryPlainRecord)
{
    const std::string block = "JOB=7 \r\nR=2000, 2001 \r\nA=0;90  \r\n";
    const std::string stored = "JOB=7\nR=2000, 2001\nA=0;90\n";
    std::filesystem::create_directory("savedJobs");
    // The unnamed stream is destroyed at the end of this statement, so the file is complete before
    // ReadPacket opens it.
    std::ofstream("savedJobs/in.job", std::ios::binary) << block;
    NDcsPacket fromFile;
    fromFile.ReadPacket("savedJobs/in.job");
    NDcsPacket fromWire;
    // The CRC is computed over the block with its blanks. The packet is valid only if the check
    // uses the bytes as they came and not the trimmed lines.
    fromWire.RecvPacket(StreamOf(Frame(block, std::to_string(NDcsPacket::GetCRC(block)))));
    ASSERT_TRUE(fromWire.IsValid());
    for (const NDcsPacket* packet : {&fromFile, &fromWire}) {
        packet->WritePacket("savedJobs/7.job");
        EXPECT_EQ(ReadFile("savedJobs/7.job"), stored);
        EXPECT_EQ(packet->GetRecord(1)->ToString(), "R=2000;2001");
    }
}

// CR, LF and any mix of them end a line, and the blank lines that arise, as between the CRs of
// "\r\r\r", give no record. A last line without an end still counts.
TEST_F(PacketFixture, JobFileReaderAcceptsAnyLineEnd)
{
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"lf.job", "JOB=7\nDO=B\n"},
        {"crlf.job", "JOB=7\r\nDO=B\r\n"},
        {"cr.job", "JOB=7\rDO=B"},
        {"mixed.job", "JOB=7\n\rDO=B\r\n\r"},
        {"crthenlf.job", "JOB=7\r\r\rDO=B\n"},
        {"blank.job", "\n   \n  JOB=7  \n\n DO=B\n" + std::string(4, '\0')},
    };
    for (const auto& file : files) {
        std::ofstream(file.name, std::ios::binary) << file.text;
        NDcsPacket packet;
        packet.ReadPacket(file.name);
        EXPECT_EQ(packet.toString(), "JOB=7\r\nDO=B\r\n") << file.name;
        EXPECT_EQ(packet.GetDecodedText(), "JOB=7\r\nDO=B\r\n") << file.name;
        // The raw text is the file as it was, less the NULs at its end.
        EXPECT_EQ(packet.GetRawText(), file.text.substr(0, file.text.find_last_not_of('\0') + 1)) << file.name;
        EXPECT_TRUE(packet.IsValid()) << file.name;
    }
}

TEST_F(PacketFixture, MissingEmptyAndOverlongJobFiles)
{
    NDcsPacket packet;
    // An absent file and an empty one both read as a packet without records: no error is raised,
    // but the packet is not valid.
    packet.ReadPacket("absent.job");
    std::ofstream("empty.job").close();
    packet.ReadPacket("empty.job");
    EXPECT_EQ(packet.GetNumRecords(), 0U);
    EXPECT_FALSE(packet.IsValid());

    // The label brings the file 4 bytes over the limit.
    std::ofstream("big.job", std::ios::binary) << "REM=" << std::string(NDcsPacket::MAX_PACKET_BYTES, 'x');
    EXPECT_DCS_ERROR(packet.ReadPacket("big.job"), "ERR_JOB_FILE_TOO_LONG");
}

TEST_F(PacketFixture, EncodedBytesSurviveTheJobFileAndTheWire)
{
    // Every byte a format 2 to 4 trace can hold raw: NUL, blanks at both ends, the
    // separators and high bytes, the escape pairs.
    std::string bytes = " ";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // These are the bytes that would end a line, delimit a frame or be dropped on the way.
        // Each is sent as 0x1B and the byte with its top bit set, so 0x0A becomes 0x1B 0x8A; all
        // others stay raw.
        if (std::string("\x06\x0A\x0D\x11\x13\x15\x1A\x1B\x1C\x1D\x1E", 11).find(c) == std::string::npos) {
            bytes += c;
        } else {
            bytes += '\x1B';
            bytes += static_cast<char>(b | 0x80);
        }
    }
    bytes += " ;, ";
    // The TRCFMT record stands first, since its format number 2 is what marks the R data behind it
    // as encoded. A plain R record would lose its outer blanks and have its commas replaced.
    const auto packet = PacketOf({"TRCFMT=2;4;E;R;F", "R=" + bytes, "JOB=1"});
    std::filesystem::create_directory("savedJobs");
    packet->WritePacket("savedJobs/1.job");

    NDcsPacket stored;
    stored.ReadPacket("savedJobs/1.job");
    ASSERT_EQ(stored.GetNumRecords(), 3U);
    EXPECT_EQ(stored.GetRecord(1)->GetValueText(), bytes);

    NDcsPacket received;
    // The packet read from the file is framed and received again, so one pass covers both routes,
    // and the last check compares the frame with that of the original packet.
    received.RecvPacket(StreamOf(stored.GetFrame()));
    EXPECT_TRUE(received.IsValid());
    EXPECT_EQ(received.GetRecord(1)->GetValueText(), bytes);
    EXPECT_EQ(received.GetFrame(), packet->GetFrame());
}
