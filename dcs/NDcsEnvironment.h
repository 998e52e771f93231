#pragma once

#include "dcs/NDcsTrcfmtStruct.h"
#include "utils/NSerialPortSetting.h"

#include <cstdint>
#include <string>
#include <vector>

// The values one DCS link works with: waits and retries, connection kind and role,
// where jobs live, the peer's address or serial line, the identity the tracer
// announces, the serial setting, the trace formats it offers and the labels it
// defines. Each session and each transport keeps its own copy.
class NDcsEnvironment {
public:
    NDcsEnvironment() = default;
    NDcsEnvironment(const NDcsEnvironment& other) = default;
    NDcsEnvironment& operator=(const NDcsEnvironment& other) = default;
    virtual ~NDcsEnvironment() = default;

    // The connection, initialisation and role types on standard output, in one write.
    void DebugPrint() const;
    // The text DebugPrint writes.
    std::string DebugText() const;

    // Longest wait for the ACK or NAK of a sent packet.
    int64_t mAckTimeoutMs = 6000;
    // Longest pause without a byte while a packet is awaited.
    int64_t mReceiveTimeoutMs = 5000;
    // Resends of a packet after an answer that is not ACK.
    uint32_t mRetryCount = 0;
    // Id of the options' "Connection" list: 0 None, 2 Serial, 3 Auto-Connect, 4 Local,
    // 5 Remote; 1 stands for local job files.
    int32_t mConnectionType = 0;
    // Id of the options' "Initialization" list: 0 Auto, 1 Preset, 2 None.
    int32_t mINitType = 0;
    // 0: the tracer is the device (the peer is a host); 1: the tracer is the host.
    int32_t mRoleType = 0;
    std::string mJobFolder;
    // Without the dot.
    std::string mJobExtension;
    // IP address of the peer or of the local listener, or the serial device path.
    std::string mAddress;
    // TCP port in decimal.
    std::string mPort;
    std::string mDev;
    std::string mVen;
    std::string mModel;
    std::string mModelName;
    std::string mSerialNumber;
    NUtils::NSerialPortSetting mSerialPortSetting;
    std::vector<NDcsTrcfmtStruct> mTraceFormats;
    std::vector<std::string> mDefinitionLabels;
};
