/*
 * Turns DCS frames and job files into a list of records and back, and checks the CRC over the
 * bytes as received. Incoming bytes from RecvPacket or ReadPacket pass through WithoutFramingBytes
 * into DecodePacket, which cuts them into records and takes the CRC line out. GetFrame and
 * GetJobFileText build outgoing text afresh from the records. The raw text of a received frame
 * keeps its framing bytes because the CRC check needs them, while the decoded text is a cache that
 * is rebuilt on demand once marked stale.
 */
#include "dcs/NDcsPacket.h"

#include "dcs/NDcsPacket_Language.h"
#include "dcs/NDcsTextTable.h"
#include "params/NAtomicFile.h"
#include "utils/NFileReader.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NThread.h"
#include "utils/NWException.h"
#include "utils/NWUtilsException.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

// PacketError fills MAX, FILE and REASON by name, so a placeholder renamed here has to be renamed
// there too.
void NDcsPacket_Language::DefineText()
{
    SetText("ERR_PACKET_TOO_LONG", "A received packet was longer than %MAX% bytes and has been dropped.");
    SetText("ERR_JOB_FILE_WRITE", "The job file %FILE% could not be written: %REASON%");
    SetText("ERR_JOB_FILE_TOO_LONG", "The job file %FILE% is longer than %MAX% bytes and cannot be read.");
}

namespace {

// The CRC-16/XMODEM register update for one byte at a time (polynomial 0x1021, MSB
// first), eight bits at once from the table.
const std::array<uint16_t, 256>& CrcTable()
{
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> entries{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            uint16_t crc = static_cast<uint16_t>(byte << 8);
            for (int bit = 0; bit < 8; ++bit) {
                // Each step shifts one bit out and folds the polynomial in when that bit was set.
                // For byte 1 the register starts at 0x0100, reaches 0x8000 after seven shifts, and
                // the eighth leaves 0x1021 as entries[1].
                crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
            }
            entries[byte] = crc;
        }
        return entries;
    }();
    return table;
}

// Holds a stream's lock for one scope: the transport threads fill and drain the
// queue concurrently.
class StreamHold {
public:
    explicit StreamHold(const NUtils::NIoStream& stream) : mStream(stream) { mStream.P(); }
    ~StreamHold() { mStream.V(); }
    // A copy would release the lock a second time.
    StreamHold(const StreamHold&) = delete;
    StreamHold& operator=(const StreamHold&) = delete;

private:
    const NUtils::NIoStream& mStream;
};

NUtils::NWException PacketError(const char* key, const std::string& file, const std::string& reason)
{
    NUtils::NWStringVar variables;
    variables.Set("MAX", static_cast<int>(NDcsPacket::MAX_PACKET_BYTES));
    variables.Set("FILE", file);
    variables.Set("REASON", reason);
    return NUtils::NWException(NUtils::NWStringID(NDcsTextTable<NDcsPacket_Language>(), key), variables);
}

bool IsLogged(NLog::LOG_LEVEL level)
{
    return level <= NLog::mMinLogLevel.load();
}

} // namespace

// The parser base only stores this pointer: the packet's own members do not exist yet when it
// runs.
NDcsPacket::NDcsPacket() : NDcsParser(this, 1)
{
}

NDcsPacket::~NDcsPacket() = default;

const std::string& NDcsPacket::GetDecodedText() const
{
    if (mDecodedTextStale) {
        mDecodedText = toString();
        mDecodedTextStale = false;
    }
    return mDecodedText;
}

bool NDcsPacket::HasRecordText() const
{
    if (!mDecodedTextStale) {
        return !mDecodedText.empty();
    }
    for (const auto& record : mRecords) {
        if (!record->GetLabel().Get().empty()) {
            return true;
        }
    }
    return false;
}

// While the cache is stale there is nothing to extend: the next GetDecodedText builds it from all
// records, this one included. A record that adds no text gets no line end either, just as in
// toString().
void NDcsPacket::AppendDecodedText(const NDcsRecord& record)
{
    if (mDecodedTextStale) {
        return;
    }
    const size_t before = mDecodedText.size();
    record.AppendTo(mDecodedText);
    if (mDecodedText.size() != before) {
        mDecodedText += mEOL;
    }
}

NDcsRecord* NDcsPacket::addRecord(std::unique_ptr<NDcsRecord> record)
{
    NDcsRecord* added = record.get();
    mRecords.push_back(std::move(record));
    mReceivedCRC = 0;
    mCrcReceived = false;
    // The text of the records before is as it was: appending gives toString().
    AppendDecodedText(*added);
    return added;
}

NDcsRecord* NDcsPacket::addRecordFront(std::unique_ptr<NDcsRecord> record)
{
    NDcsRecord* added = record.get();
    mRecords.insert(mRecords.begin(), std::move(record));
    mReceivedCRC = 0;
    mCrcReceived = false;
    // Text in front cannot be appended, so the cache is left for a full rebuild.
    mDecodedTextStale = true;
    return added;
}

void NDcsPacket::RemoveRecord(const NDcsRecord* record)
{
    const size_t index = IndexOf(record);
    // IndexOf gives the record count for a pointer that is not held, and nothing is erased then.
    // Otherwise the record is destroyed and the caller's pointer dangles.
    if (index < mRecords.size()) {
        mRecords.erase(mRecords.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

size_t NDcsPacket::IndexOf(const NDcsRecord* record) const
{
    for (size_t i = 0; i < mRecords.size(); ++i) {
        if (mRecords[i].get() == record) {
            return i;
        }
    }
    return mRecords.size();
}

std::string NDcsPacket::FirstValueOf(const std::string& label) const
{
    const NDcsRecord* record = findRecord(label);
    return record != nullptr && record->GetNumValues() > 0 ? record->GetValue(0)->Get() : std::string();
}

NDcsRecord* NDcsPacket::findRecord(const std::string& label, const NDcsRecord* after) const
{
    size_t start = 0;
    if (after != nullptr) {
        // An after that is not held ends the search instead of restarting it at the front. When
        // after is the last record, start becomes the record count and the loop does not run.
        start = IndexOf(after);
        if (start >= mRecords.size()) {
            return nullptr;
        }
        ++start;
    }
    // A job's read asks for every label it knows, each already in its normal form:
    // those are compared as they stand.
    const bool asGiven = NDcsLabel::IsNormalised(label);
    const std::string normalised = asGiven ? std::string() : NDcsLabel::Normalise(label);
    const std::string& wanted = asGiven ? label : normalised;
    for (size_t i = start; i < mRecords.size(); ++i) {
        if (mRecords[i]->GetLabel().Get() == wanted) {
            return mRecords[i].get();
        }
    }
    return nullptr;
}

NDcsRecord* NDcsPacket::findNextRecord(const std::string& label, const NDcsRecord* record) const
{
    const size_t index = IndexOf(record);
    // One test covers two cases: with n records, one that is not held has index n, and the last
    // has n - 1.
    if (index + 1 >= mRecords.size()) {
        return nullptr;
    }
    NDcsRecord* next = mRecords[index + 1].get();
    return next->GetLabel().Get() == label ? next : nullptr;
}

void NDcsPacket::DecodePacket(const std::string& text)
{
    // RecvPacket has already stored the frame with its framing bytes; only a packet without raw
    // text takes the text given here.
    if (mRawText.empty()) {
        mRawText = text;
    }
    // The next CR and the next LF, each found once: a line is cut at the nearer one.
    const auto next = [&text](char c, size_t from) {
        const void* at = from < text.size() ? std::memchr(text.data() + from, c, text.size() - from) : nullptr;
        return at == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(at) - text.data());
    };
    size_t nextCR = next('\r', 0);
    size_t nextLF = next('\n', 0);
    size_t lineBegin = 0;
    // Either CR or LF ends a line, and a CR LF pair leaves an empty line between its two bytes,
    // which is skipped. For "A\r\nB" the cuts fall at 1, 2 and 4 and give A, nothing and B.
    while (lineBegin < text.size()) {
        if (nextCR < lineBegin) {
            nextCR = next('\r', lineBegin);
        }
        if (nextLF < lineBegin) {
            nextLF = next('\n', lineBegin);
        }
        const size_t lineEnd = std::min(nextCR, nextLF);
        size_t begin = lineBegin;
        while (begin < lineEnd && text[begin] == ' ') {
            ++begin;
        }
        lineBegin = lineEnd + 1;
        if (begin == lineEnd) {
            continue;
        }
        auto record = std::make_unique<NDcsRecord>(text.substr(begin, lineEnd - begin));
        // Blanks at the end of an encoded trace are data, elsewhere they are not: a
        // trace in text format is a plain record like any other.
        if (!NDcsRecord::IsTraceDataLabel(record->GetLabel().Get()) || !record->KeepsValueText()) {
            std::string& line = record->mRecordLine;
            // If only blanks are left, find_last_not_of gives npos, and npos + 1 wraps to 0, so
            // the whole line goes. "AB  " is cut at 2.
            line.erase(std::min(line.size(), line.find_last_not_of(' ') + 1));
        }
        // The CRC belongs to the transfer and not to the content: kept as a record, it would be
        // sent again ahead of the CRC that GetFrame appends. A CRC line without a value reads as 0
        // but still counts as received.
        if (record->GetLabel().Get() == "CRC") {
            mReceivedCRC = record->GetNumValues() > 0 ? record->GetValue(0)->GetInt() : 0;
            mCrcReceived = true;
            continue;
        }
        // Pushed directly, since addRecord would reset a CRC that was read before this line.
        mRecords.push_back(std::move(record));
    }
}

void NDcsPacket::ReadPacket(const std::string& path)
{
    const std::string file = NFolder::NormalisePath(path);
    if (file.empty() || !NFileReader::FileExists(file.c_str())) {
        return;
    }
    // The error_code overload reports failure instead of throwing, so a file that vanishes after
    // the check above counts as missing.
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size == 0) {
        return;
    }
    if (size > MAX_PACKET_BYTES) {
        throw PacketError("ERR_JOB_FILE_TOO_LONG", file, "");
    }
    NFileReader reader(file, NFileReader::BINARY);
    reader.Open();
    // Read in binary and whole: encoded traces hold NUL bytes.
    DecodeJobFileText(reader.ToString());
}

std::string NDcsPacket::WithoutFramingBytes(const std::string& text)
{
    // A frame holds few of them: the text between them goes over in blocks.
    static const auto framing = [] {
        std::array<bool, 256> table{};
        for (const char c : {FS, RS, GS, SUB}) {
            table[static_cast<unsigned char>(c)] = true;
        }
        return table;
    }();
    std::string kept;
    kept.reserve(text.size());
    size_t begin = 0;
    // From FS, "A=1\r\n", RS, "CRC=5\r\n", GS the two texts are joined without a gap; the line end
    // in front of RS still keeps them apart as two lines.
    for (size_t i = 0; i < text.size(); ++i) {
        if (framing[static_cast<unsigned char>(text[i])]) {
            kept.append(text, begin, i - begin);
            begin = i + 1;
        }
    }
    kept.append(text, begin, std::string::npos);
    // Only NUL bytes at the end go, as those inside can be trace data. A text of nothing but NUL
    // bytes becomes empty.
    const size_t last = kept.find_last_not_of('\0');
    kept.erase(last == std::string::npos ? 0 : last + 1);
    return kept;
}

void NDcsPacket::DecodeJobFileText(const std::string& text)
{
    const std::string kept = WithoutFramingBytes(text);
    if (kept.empty()) {
        return;
    }
    DecodePacket(kept);
    // DecodePacket adds records without touching the cached text, so the cache is marked here.
    mDecodedTextStale = true;
}

void NDcsPacket::RecvPacket(std::shared_ptr<NUtils::NInputStream> stream)
{
    std::string frame;
    {
        // Held until the frame is cut out, so that no transport thread changes the deque while
        // iterators into it are in use. Decoding runs after the release.
        StreamHold hold(*stream);
        std::deque<uint8_t>& bytes = stream->mBuffer;
        while (!bytes.empty() && bytes.front() != static_cast<uint8_t>(FS)) {
            bytes.pop_front();
        }
        if (bytes.empty()) {
            throw NUtils::NWUtilsException(stream.get(), "IO_STREAM_EMPTY");
        }
        // The queue is copied and searched block by block: walking a deque byte by
        // byte costs more than decoding the packet, and a stream that holds many
        // frames is copied only as far as the first one.
        constexpr size_t BLOCK = 64 * 1024;
        size_t end = bytes.size();
        size_t copied = 0;
        // The copy may go up to one block beyond the limit, which is enough to recognise a frame
        // that is too long: 32 blocks of 64 KiB make exactly 2 MiB, and one more is still fetched.
        while (copied < bytes.size() && copied <= MAX_PACKET_BYTES) {
            const size_t block = std::min(BLOCK, bytes.size() - copied);
            frame.resize(copied + block);
            const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(copied);
            std::copy(from, from + static_cast<std::ptrdiff_t>(block),
                      frame.begin() + static_cast<std::ptrdiff_t>(copied));
            // Index 0 is the FS, so the first search starts at 1 and frame[at - 1] exists. Later
            // searches start at the new block, where at - 1 may be the last byte of the block
            // before; an ESC on the seam is found that way.
            size_t at = frame.find(GS, copied == 0 ? 1 : copied);
            while (at != std::string::npos && frame[at - 1] == ESC) {
                at = frame.find(GS, at + 1);
            }
            copied += block;
            if (at != std::string::npos) {
                end = at + 1;
                break;
            }
        }
        const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(end);
        // The frame leaves the queue before the throw, so the next call does not meet it again.
        // With no closing GS in the part copied, end is still the size of the whole queue and all
        // of it goes.
        if (end > MAX_PACKET_BYTES) {
            bytes.erase(bytes.begin(), last);
            throw PacketError("ERR_PACKET_TOO_LONG", "", "");
        }
        frame.resize(end);
        bytes.erase(bytes.begin(), last);
    }
    // Stored before decoding and with FS and RS in place: ComputeReceivedBlockCrc finds the block
    // by them, and DecodePacket leaves a filled raw text alone.
    mRawText = std::move(frame);
    DecodePacket(WithoutFramingBytes(mRawText));
    mDecodedTextStale = true;
    LogReceived();
}

void NDcsPacket::LogReceived() const
{
    if (!IsLogged(NLog::LOG_LEVEL_4)) {
        return;
    }
    const std::string& text = GetDecodedText();
    const std::string safe = NLog::GetCStyleSafeString(text);
    if (safe.size() <= 2047) {
        NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LOG_LEVEL_4, "RecvPacket\n%s", safe.c_str());
        return;
    }
    NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LOG_LEVEL_4, "RecvPacket");
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = NLog::GetCStyleSafeString(text.substr(begin, end - begin));
        NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LOG_LEVEL_4, "%s", line.c_str());
        begin = end + 1;
    }
}

bool NDcsPacket::IsValid() const
{
    if (!HasRecordText()) {
        return false;
    }
    if (mReceivedCRC == 0) {
        NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LOG_LEVEL_1, "No CRC Received");
        return true;
    }
    NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LOG_LEVEL_1, "Check Packet validity");
    const uint16_t crc = ComputeReceivedBlockCrc();
    NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LOG_LEVEL_1, "CRC Recv %d vs Calc %d", static_cast<int>(mReceivedCRC),
              static_cast<int>(crc));
    // The received value is held in 64 bits and the computed one in 16, so a value outside 0 to
    // 65535 cannot match.
    return mReceivedCRC == crc;
}

bool NDcsPacket::HasCheckedCrc() const
{
    return mCrcReceived && HasRecordText() && mReceivedCRC == ComputeReceivedBlockCrc();
}

uint16_t NDcsPacket::ComputeReceivedBlockCrc() const
{
    // Raw text without framing bytes counts as one block from start to end. For FS, "A=1\r\n", RS
    // the block runs from 1 up to 6, five bytes, and the RS is added afterwards because the
    // sender's CRC covers it.
    size_t begin = mRawText.find(FS);
    begin = begin == std::string::npos ? 0 : begin + 1;
    size_t end = mRawText.rfind(RS);
    if (end == std::string::npos || end < begin) {
        end = mRawText.size();
    }
    const uint16_t crc = ComputeCRC(mRawText.data() + begin, end - begin);
    return ComputeCRC(&RS, 1, crc);
}

// The crc argument is the register to go on from, so data can be fed in pieces; callers add the RS
// in a second call. From 0, the single byte 0x01 gives table[1], which is 0x1021.
uint16_t NDcsPacket::ComputeCRC(const void* data, size_t length, uint16_t crc)
{
    const auto& table = CrcTable();
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i) {
        crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ bytes[i]) & 0xFF]);
    }
    return crc;
}

int NDcsPacket::GetCRC(const std::string& text)
{
    const uint16_t crc = ComputeCRC(text.data(), text.size());
    return ComputeCRC(&RS, 1, crc);
}

std::string NDcsPacket::toString(bool) const
{
    std::string text;
    for (const auto& record : mRecords) {
        const size_t before = text.size();
        record->AppendTo(text);
        if (text.size() != before) {
            text += mEOL;
        }
    }
    return text;
}

std::string NDcsPacket::GetFrame() const
{
    std::string frame(1, FS);
    // Only an estimate, from texts that may be empty. The 16 covers FS, RS, "CRC=", up to five
    // digits, CR LF and GS, 14 bytes at most.
    frame.reserve(mRawText.size() + mDecodedText.size() + 16);
    for (const auto& record : mRecords) {
        const size_t before = frame.size();
        record->AppendTo(frame);
        if (frame.size() != before) {
            frame += mEOL;
        }
    }
    frame += RS;
    // Runs after RS was appended, so that the CRC covers it, and starts at 1 to leave out FS.
    const uint16_t crc = ComputeCRC(frame.data() + 1, frame.size() - 1);
    frame += "CRC=";
    frame += std::to_string(crc);
    frame += mEOL;
    frame += GS;
    return frame;
}

void NDcsPacket::SendPacket(std::shared_ptr<NUtils::NOutputStream> stream, bool) const
{
    const std::string frame = GetFrame();
    Echo("GetCRC()");
    if (IsLogged(NLog::LOG_LEVEL_4)) {
        const std::string safe = NLog::GetCStyleSafeString(frame);
        if (safe.size() <= 1999) {
            NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LOG_LEVEL_4, "SendPacket \n%s", safe.c_str());
        } else {
            NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LOG_LEVEL_4, "SendPacket");
            for (size_t begin = 0; begin < safe.size(); begin += 2000) {
                NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LOG_LEVEL_4, "%s", safe.substr(begin, 2000).c_str());
            }
        }
    }
    Echo("Send Packet at " + std::to_string(NThread::GetTickMs()));
    {
        // The transport thread takes bytes out of the same queue.
        StreamHold hold(*stream);
        stream->Write(frame);
    }
    // Reaching the deadline is not reported to the caller: the function returns and the remaining
    // bytes stay in the stream.
    const int64_t deadline = NThread::GetTickMs() + 10000;
    while (NThread::GetTickMs() < deadline) {
        bool empty = false;
        {
            // The lock is taken for the look alone; held during the sleep, it would keep the
            // transport from emptying the queue.
            StreamHold hold(*stream);
            empty = stream->IsEmpty();
        }
        // The sleep comes before the test, so even a queue that is found empty at once costs 100
        // ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (empty) {
            break;
        }
    }
    Echo("End Send Packet at " + std::to_string(NThread::GetTickMs()));
}

std::string NDcsPacket::GetJobFileText() const
{
    std::string text;
    for (const auto& record : mRecords) {
        // A record built from a bare label has no line of its own: its text stands in,
        // or the job file would silently lack it.
        std::string line = record->mRecordLine.empty() ? record->ToString() : record->mRecordLine;
        // A line break inside a record would make two records of it when the file is read back.
        for (char& c : line) {
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        text += line;
        text += '\n';
    }
    return text;
}

void NDcsPacket::WritePacket(const std::string& path, bool) const
{
    const std::string file = NFolder::NormalisePath(path);
    if (file.empty()) {
        return;
    }
    std::string reason;
    if (!NAtomicFile::Replace(file, GetJobFileText(), reason)) {
        throw PacketError("ERR_JOB_FILE_WRITE", file, reason);
    }
}
