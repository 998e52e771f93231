#include "fuzz/DcsFuzzEntry.h"

#include "dcs/NDcsBinaryTrace.h"
#include "dcs/NDcsJobFile.h"
#include "dcs/NDcsPacket.h"
#include "dcs/NDcsRecordRA.h"
#include "dcs/NDcsRecordTRCFMT.h"
#include "fuzz/FuzzSupport.h"
#include "job/NShape.h"
#include "job/NTray.h"
#include "utils/NAngle.h"
#include "utils/NIoStream.h"
#include "utils/NWException.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// As on the machine, one tray for the whole run, emptied before each job is read.
void ReadIntoTray(NDcsPacket& packet)
{
    static NJob::NTray tray;
    try {
        tray.ClearData(false);
        packet.Parse(&tray);
    } catch (const NUtils::NWException&) {
    }
}

std::unique_ptr<NDcsPacket> Received(const std::string& frame)
{
    static const auto stream = std::make_shared<NUtils::NInputStream>();
    stream->mBuffer.clear();
    stream->Write(frame);
    auto received = std::make_unique<NDcsPacket>();
    received->RecvPacket(stream);
    if (!stream->IsEmpty()) {
        __builtin_trap();
    }
    return received;
}

// Every value of every record as the job readers take them, and each trace header's
// data records as the tray's readers decode them, without the tray and its outlines.
void DecodeRecords(NDcsPacket& packet)
{
    for (size_t i = 0; i < packet.GetNumRecords(); ++i) {
        const NDcsRecord& record = *packet.GetRecord(i);
        record.GetFreeText();
        for (int v = 0; v < record.GetNumValues(); ++v) {
            const NDcsFieldValue* value = record.GetValue(v);
            if (value != nullptr && value->IsPresent()) {
                value->GetInt();
                value->GetFloat();
                value->GetChar();
            }
        }
    }
    // The data records behind each trace header through the decoder of its format, as
    // many values as the header announces.
    NDcsBinaryTrace codec;
    int format = 0;
    int count = 0;
    for (size_t i = 0; i < packet.GetNumRecords(); ++i) {
        const NDcsRecord& record = *packet.GetRecord(i);
        const std::string& label = record.GetLabel().Get();
        if (label == "TRCFMT" || label == "SHLFFMT" || label == "_SHLFFMT") {
            format = record.HasValue(0) ? record.GetValue(0)->GetInt() : 0;
            count = record.HasValue(1) ? record.GetValue(1)->GetInt() : 0;
            count = count < 0 || count > NDcsRecordTRCFMT::MAX_TRACE_POINTS ? 0 : count;
            continue;
        }
        if (!NDcsRecordRA::IsRadiusLabel(label) && !NDcsRecordRA::IsAngleLabel(label)) {
            continue;
        }
        if (format >= NDcsRecordTRCFMT::TRACE_ABSOLUTE && format <= NDcsRecordTRCFMT::TRACE_PACKED) {
            // A packed byte carries at most two values; past the data a decoder reads
            // only its padding, the same way for every further value: a few of those are
            // asked for, not the thousands a mutated header may announce.
            const std::string text = record.GetValueText();
            const int carried = static_cast<int>(std::min<size_t>(static_cast<size_t>(count), 2 * text.size() + 8));
            if (codec.ConvertFromBinaryData(text, format, carried).size() != static_cast<size_t>(carried)) {
                ZandorFuzz::Fail("a trace decoder gave another number of values than asked for");
            }
        }
    }
}

// The tray target runs every round trip on what it reads into the tray; the fast
// target leaves them to it. Only the first packet of an input with records is taken,
// written back and read into the tray: nothing of a packet's round trips depends on
// what came before it, and the tray keeps what each job leaves to the next, across
// inputs as well, so a second job in one input reaches nothing that the next input's
// first job does not. Later packets are still cut and checked, as the link does.
void UsePacket(NDcsPacket& packet, bool withTray, bool& jobTaken)
{
    packet.IsValid();
    if (const NDcsRecord* job = packet.findRecord("JOB")) {
        NDcsJobFile::IsValidJobNumber(job->GetFreeText());
    }
    if (!withTray) {
        DecodeRecords(packet);
        return;
    }
    const bool isJob = packet.GetNumRecords() > 0;
    if (isJob && jobTaken) {
        return;
    }
    const std::string records = packet.toString();
    const bool hasRecords = !records.empty();
    // A stored job reads back as the records it was written from.
    NDcsPacket stored;
    stored.DecodeJobFileText(packet.GetJobFileText());
    if (stored.toString() != records) {
        __builtin_trap();
    }
    // What goes out comes back as the same records: writing a record joins its values,
    // so the second generation must equal the first (trailing empty values merge once).
    // A first generation that writes the very frame it came from reads back as itself.
    const std::string frame = packet.GetFrame();
    const std::unique_ptr<NDcsPacket> first = Received(frame);
    if (first->IsValid() != hasRecords) {
        __builtin_trap();
    }
    const std::string firstFrame = first->GetFrame();
    if (firstFrame != frame && Received(firstFrame)->toString() != first->toString()) {
        __builtin_trap();
    }
    // A packet without records reads nothing into the tray: most mutated inputs are such.
    if (isJob) {
        ReadIntoTray(packet);
        jobTaken = true;
    }
}

// One stream for the whole run, as a link keeps one: building a stream costs more
// than cutting a short frame out of it.
void AsStream(const std::string& bytes, bool withTray)
{
    static const auto stream = std::make_shared<NUtils::NInputStream>();
    stream->mBuffer.clear();
    stream->Write(bytes);
    // Each call takes one frame and at least its first byte out of the stream; a few
    // frames tell as much as many.
    bool jobTaken = false;
    for (int frames = 0; frames < 8 && !stream->IsEmpty(); ++frames) {
        NDcsPacket packet;
        try {
            packet.RecvPacket(stream);
        } catch (const NUtils::NWException&) {
            continue;
        }
        UsePacket(packet, withTray, jobTaken);
    }
}

void AsJobFileText(const std::string& bytes, bool withTray)
{
    NDcsPacket packet;
    packet.DecodeJobFileText(bytes);
    bool jobTaken = false;
    UsePacket(packet, withTray, jobTaken);
}

void AsEncodedTrace(const std::string& bytes, bool withTray)
{
    if (bytes.size() < 2) {
        return;
    }
    NDcsBinaryTrace codec;
    const int format = 2 + static_cast<unsigned char>(bytes[0]) % 3;
    // The fast target asks for no more values than a short input can carry.
    const int count = static_cast<unsigned char>(bytes[1]) * (withTray ? 8 : 1);
    codec.ConvertFromBinaryData(bytes.substr(2), format, count);
}

void FuzzOne(const uint8_t* data, size_t size, bool withTray)
{
    if (size > NDcsPacket::MAX_PACKET_BYTES) {
        return;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        // The fast target is the link's: job files are the tray target's. A frame read
        // as a job file's text gives the same records less its framing bytes, and a
        // text without a frame start gives no frame: each input is read one way, so the
        // tray reads it once.
        if (!withTray || bytes.find(NDcsPacket::FS) != std::string::npos) {
            AsStream(bytes, withTray);
        } else {
            AsJobFileText(bytes, withTray);
        }
        AsEncodedTrace(bytes, withTray);
    } catch (const NUtils::NWException&) {
    }
}

} // namespace

void ZandorFuzz::DcsPacketFuzzOne(const uint8_t* data, size_t size)
{
    FuzzOne(data, size, true);
}

void ZandorFuzz::DcsFrameFuzzOne(const uint8_t* data, size_t size)
{
    FuzzOne(data, size, false);
}

void ZandorFuzz::DcsFrameSeeds(const std::string& folder)
{
    NJob::NShape right("Right", nullptr);
    NJob::NShape left("Left", nullptr);
    // Few points: short inputs keep the fuzzer fast, and every format's steps still vary.
    for (int i = 0; i < 36; ++i) {
        const double degrees = i * 360.0 / 36;
        right.InsertPoint(NJob::NShape::APPEND, 25.0 + 5.0 * std::cos(degrees * M_PI / 90.0), NAngle::FromDegrees(degrees));
        left.InsertPoint(NJob::NShape::APPEND, 24.0 + 4.0 * std::sin(degrees * M_PI / 60.0), NAngle::FromDegrees(degrees));
    }
    int n = 0;
    auto write = [&](const NDcsPacket& packet) {
        WriteFile(folder + "/frame-" + std::to_string(n), packet.GetFrame());
        WriteFile(folder + "/jobfile-" + std::to_string(n), packet.GetJobFileText());
        ++n;
    };
    for (int format = 1; format <= 4; ++format) {
        NDcsPacket packet;
        for (const char* line : {"REQ=FIL", "JOB=12345", "DBL=18.00", "LTYPE=SV;SV", "HBOX=50.00;49.00", "FTYP=1"}) {
            packet.addRecord(std::make_unique<NDcsRecord>(line));
        }
        NDcsRecordTRCFMT("TRCFMT").FormatShapeData(&packet, &right, "R", format);
        NDcsRecordTRCFMT("TRCFMT").FormatShapeData(&packet, &left, "L", format);
        write(packet);
    }
    NDcsPacket shelf;
    shelf.addRecord(std::make_unique<NDcsRecord>("JOB=777"));
    NDcsRecordTRCFMT("SHLFFMT").FormatShapeData(&shelf, &right, "R", 3);
    NDcsRecordTRCFMT("_SHLFFMT").FormatShapeData(&shelf, &left, "L", 2);
    write(shelf);
    NDcsPacket initial;
    for (const char* line : {"REQ=INI", "DEV=TRC", "VEN=ZDR", "INFO=1;2;3", "TRCFMT=1;400;E;R;F", "ANS=?"}) {
        initial.addRecord(std::make_unique<NDcsRecord>(line));
    }
    write(initial);
}
