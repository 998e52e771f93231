#include "fuzz/DcsFuzzEntry.h"

#include "dcs/NDcsBinaryTrace.h"
#include "dcs/NDcsJobFile.h"
#include "dcs/NDcsPacket.h"
#include "job/NTray.h"
#include "utils/NIoStream.h"
#include "utils/NWException.h"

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

std::unique_ptr<NDcsPacket> Resent(const NDcsPacket& packet)
{
    auto stream = std::make_shared<NUtils::NInputStream>();
    stream->Write(packet.GetFrame());
    auto received = std::make_unique<NDcsPacket>();
    received->RecvPacket(stream);
    if (!stream->IsEmpty()) {
        __builtin_trap();
    }
    return received;
}

void UsePacket(NDcsPacket& packet)
{
    packet.IsValid();
    // A stored job reads back as the records it was written from.
    NDcsPacket stored;
    stored.DecodeJobFileText(packet.GetJobFileText());
    if (stored.toString() != packet.toString()) {
        __builtin_trap();
    }
    if (const NDcsRecord* job = packet.findRecord("JOB")) {
        NDcsJobFile::IsValidJobNumber(job->GetFreeText());
    }
    // What goes out comes back as the same records: writing a record joins its values,
    // so the second generation must equal the first (trailing empty values merge once).
    const bool hasRecords = !packet.toString().empty();
    const std::unique_ptr<NDcsPacket> first = Resent(packet);
    const std::unique_ptr<NDcsPacket> second = Resent(*first);
    if (first->IsValid() != hasRecords || second->toString() != first->toString()) {
        __builtin_trap();
    }
    ReadIntoTray(packet);
}

void AsStream(const std::string& bytes)
{
    auto stream = std::make_shared<NUtils::NInputStream>();
    stream->Write(bytes);
    // Each call takes one frame and at least its first byte out of the stream; a few
    // frames tell as much as many.
    for (int frames = 0; frames < 8 && !stream->IsEmpty(); ++frames) {
        NDcsPacket packet;
        try {
            packet.RecvPacket(stream);
        } catch (const NUtils::NWException&) {
            continue;
        }
        UsePacket(packet);
    }
}

void AsJobFileText(const std::string& bytes)
{
    NDcsPacket packet;
    packet.DecodeJobFileText(bytes);
    UsePacket(packet);
}

void AsEncodedTrace(const std::string& bytes)
{
    if (bytes.size() < 2) {
        return;
    }
    NDcsBinaryTrace codec;
    const int format = 2 + static_cast<unsigned char>(bytes[0]) % 3;
    const int count = static_cast<unsigned char>(bytes[1]) * 8;
    codec.ConvertFromBinaryData(bytes.substr(2), format, count);
}

} // namespace

void ZandorFuzz::DcsPacketFuzzOne(const uint8_t* data, size_t size)
{
    if (size > NDcsPacket::MAX_PACKET_BYTES) {
        return;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        AsStream(bytes);
        AsJobFileText(bytes);
        AsEncodedTrace(bytes);
    } catch (const NUtils::NWException&) {
    }
}
