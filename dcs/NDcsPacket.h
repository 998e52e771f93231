#pragma once

#include "dcs/NDcsElement.h"
#include "dcs/NDcsParser.h"
#include "dcs/NDcsRecord.h"
#include "utils/NIoStream.h"
#include "utils/NLogSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One DCS message as it travels between the tracer and a laboratory host or a
// device, and the content of one job file: an ordered list of owned records, the
// text it was decoded from and the CRC that came with it.
//
// On the wire: FS, each record's text followed by CR LF, RS, "CRC=" and the
// CRC-16/XMODEM of the record block and the RS in decimal, CR LF, GS. In a job file:
// each record's line followed by LF, nothing else.
//
// A packet belongs to the one thread that builds or receives it.
class NDcsPacket : public NDcsParser, public NDcsElement {
public:
    static constexpr char FS = 0x1C;
    static constexpr char RS = 0x1E;
    static constexpr char GS = 0x1D;
    static constexpr char SUB = 0x1A;
    static constexpr char ESC = 0x1B;
    static constexpr char ACK = 0x06;
    static constexpr char NAK = 0x15;
    // No job or trace comes near this size; a longer frame or job file is refused
    // rather than held in memory.
    static constexpr size_t MAX_PACKET_BYTES = 2 * 1024 * 1024;

    NDcsPacket();
    ~NDcsPacket() override;
    NDcsPacket(const NDcsPacket&) = delete;
    NDcsPacket& operator=(const NDcsPacket&) = delete;

    // Both take the record over and forget a received CRC: a packet changed in memory
    // carries no CRC. They return the record.
    NDcsRecord* addRecord(std::unique_ptr<NDcsRecord> record);
    NDcsRecord* addRecord(NDcsRecord* record) { return addRecord(std::unique_ptr<NDcsRecord>(record)); }
    NDcsRecord* addRecordFront(std::unique_ptr<NDcsRecord> record);
    NDcsRecord* addRecordFront(NDcsRecord* record) { return addRecordFront(std::unique_ptr<NDcsRecord>(record)); }
    // Deletes the record when the packet holds it; the texts and the CRC stay.
    void RemoveRecord(const NDcsRecord* record);

    // The first record whose label Is label, searching from just behind after (from
    // the start when after is null); null when after is not held or is the last.
    NDcsRecord* findRecord(const std::string& label, const NDcsRecord* after = nullptr) const;
    // The first value of the first record of the label; empty without one.
    std::string FirstValueOf(const std::string& label) const;
    // The record directly behind record when its stored label equals label exactly.
    NDcsRecord* findNextRecord(const std::string& label, const NDcsRecord* record) const;

    // Appends the records of the lines of text; a CRC line becomes the received CRC.
    void DecodePacket(const std::string& text);
    // Appends the records of a job file. A missing or empty file changes nothing; a
    // file above MAX_PACKET_BYTES throws ERR_JOB_FILE_TOO_LONG.
    void ReadPacket(const std::string& path);
    // Appends the records of a job file's text. Framing bytes have no place in a job
    // file and are dropped as a received frame drops them, so that the packet can go
    // out again as one frame.
    void DecodeJobFileText(const std::string& text);
    // Takes one frame out of the stream: the bytes before the first FS are dropped
    // ("IO_STREAM_EMPTY" of the stream when none comes), then the bytes up to the
    // first GS that does not follow ESC, or to the end of the stream when none has
    // come yet; bytes of a following frame stay in the stream. A frame above
    // MAX_PACKET_BYTES is dropped with ERR_PACKET_TOO_LONG.
    void RecvPacket(std::shared_ptr<NUtils::NInputStream> stream);
    // Records are present, and the received CRC, if any, matches the frame. A CRC
    // line of 0 counts as none: it is taken without a comparison.
    bool IsValid() const;
    // Records are present, the frame carried a CRC line, and its value matches: the
    // sender framed it as a peer does, which a frame without one does not show. A CRC
    // line of 0 is compared like any other, for 0 is a CRC that a frame can have.
    bool HasCheckedCrc() const;

    // The record block: each non-empty record text followed by CR LF.
    std::string toString(bool unused = true) const;
    // The CRC-16/XMODEM of the text followed by one RS byte.
    static int GetCRC(const std::string& text);
    static uint16_t ComputeCRC(const void* data, size_t length, uint16_t crc = 0);
    // The bytes that SendPacket writes.
    std::string GetFrame() const;
    // Writes the frame into the stream and waits, up to 10 s in 100 ms steps, until
    // the transport has taken it.
    void SendPacket(std::shared_ptr<NUtils::NOutputStream> stream, bool unused = true) const;
    // Puts the job file in place through a temporary file and a rename, so that the
    // path holds the old job or the new one, never a part; failure throws
    // ERR_JOB_FILE_WRITE. Backslashes count as slashes; an empty path does nothing.
    void WritePacket(const std::string& path, bool unused = true) const;
    // What a job file holds for the packet.
    std::string GetJobFileText() const;

    size_t GetNumRecords() const { return mRecords.size(); }
    NDcsRecord* GetRecord(size_t index) const { return index < mRecords.size() ? mRecords[index].get() : nullptr; }
    // The position of the record, or GetNumRecords() when the packet does not hold it.
    size_t IndexOf(const NDcsRecord* record) const;
    const std::string& GetRawText() const { return mRawText; }
    const std::string& GetDecodedText() const;
    int64_t GetReceivedCRC() const { return mReceivedCRC; }

private:
    // The text without FS, RS, GS and SUB, and without NUL bytes at its end.
    static std::string WithoutFramingBytes(const std::string& text);
    void AppendDecodedText(const NDcsRecord& record);
    // Some record has a text: the decoded text is not empty.
    bool HasRecordText() const;
    // The CRC-16 of the raw text's block, between its first FS and its last RS.
    uint16_t ComputeReceivedBlockCrc() const;
    void LogReceived() const;

    NLogSource mLogSource{"NDcsPacket"};
    std::string mRawText;
    // Built when asked for after a whole packet was decoded: a receiver only needs to
    // know whether it is empty.
    mutable std::string mDecodedText;
    mutable bool mDecodedTextStale = false;
    int64_t mReceivedCRC = 0;
    // A CRC line was decoded, whatever its value; forgotten with the value.
    bool mCrcReceived = false;
    std::vector<std::unique_ptr<NDcsRecord>> mRecords;
};
