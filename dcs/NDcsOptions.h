#pragma once

#include "dcs/NDcsOptionsType.h"
#include "dcs/NDcsTrcfmtStruct.h"
#include "params/NParamGroup.h"
#include "params/NUIBoolParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIListParam.h"
#include "params/NUIStringParam.h"
#include "utils/NChangedText.h"
#include "utils/NWLanguage.h"
#include "utils/NWorker.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The settings of one DCS port as the operator edits them on the cycle preferences
// page, and the rules between them: which fields show for the chosen port and
// connection, what the connect buttons say and send, whether a USB serial adapter is
// there at all. The group observes its own parameters and applies the rules on the
// thread that changed one; a USB to serial block also applies them on its worker's
// detection thread.
class NDcsOptions final : public NUtils::NParamGroup, public NUtils::NWLanguage, public NWorker::Owner {
public:
    static constexpr int DEFAULT_PORT = 33512;
    static constexpr const char* DEFAULT_IP_ADDRESS = "192.168.1.1";
    // Between two listings of the USB serial adapters.
    static constexpr int USB_DETECTION_PERIOD_MS = 30000;

    // Ids of "DcsRoleType".
    enum NRole { ROLE_DEVICE = 0, ROLE_HOST = 1 };
    // Ids of "ConnectionPortType".
    enum NPortType { PORT_NONE = 0, PORT_SERIAL = 2, PORT_ETHERNET = 8 };
    // Ids of "Connection"; 1 is the local-file connection, which the list does not offer.
    enum NConnection {
        CONNECTION_NONE = 0,
        CONNECTION_LOCAL_FILES = 1,
        CONNECTION_SERIAL = 2,
        CONNECTION_AUTO = 3,
        CONNECTION_LOCAL = 4,
        CONNECTION_REMOTE = 5,
    };
    // Ids of "Initialization".
    enum NInitialization { INIT_AUTO = 0, INIT_PRESET = 1, INIT_NONE = 2 };

    explicit NDcsOptions(NDcsOptionsType type);
    ~NDcsOptions() override;
    NDcsOptions(const NDcsOptions&) = delete;
    NDcsOptions& operator=(const NDcsOptions&) = delete;

    void UpdateObserver(NObservable* source, void* hint) override;
    // A host link of this block came up or went down.
    void UpdateConnectionStatus(bool connected);
    void HideConnectionFieldsAsNeeded();
    void UpdateButtonLabelsAndActions();
    // USB to serial only: the port can be enabled only while an adapter is plugged in.
    void EnableOptionsIfNeededForUSB();

    // The trace formats the tracer offers on this port: every combination of the
    // chosen point counts (outer) and angle spacings (inner), each with the chosen
    // format and side 'B'.
    std::vector<NDcsTrcfmtStruct> GetOfferedTraceFormats() const;

    NDcsOptionsType GetType() const { return mType; }
    std::string GetTypeText() const { return NDcsOptionsTypeToString(mType); }

    NUIBoolParam mPortEnabled;
    NUIListParam mConnectionPortType;
    NUIListParam mDcsRoleType;
    NUIBoolParam mStripLeadingZeros;
    NUIListParam mConnection;
    NUIStringParam mIpAddress;
    NUIIntParam mPort;
    NUIStringParam mSimulationSerialPort;
    NUIListParam mBaudRate;
    NUIListParam mInitialization;
    NUIListParam mTrcfmt;
    NUIListParam mTrcNumPts;
    NUIListParam mTrcAngle;
    NUIBoolParam mConnectedToHost;
    NUIButtonParam mConnect;
    NUIButtonParam mDisconnect;
    // Not a member of the group: the machine links it to its serial number.
    NUIStringParam mSerialNumber;

private:
    std::string Text(const char* key) const { return GetTranslatedText(key).ToString(); }
    void InitialiseParameters();
    void SetButtonsEnabled(bool connect, bool disconnect);
    // The items of "Connection" that may be chosen: all, then the given ones not.
    void EnableConnectionItems(const std::vector<int>& disabled);
    void ApplyAddressRule();
    // Sleeps the detection period, or less when the block is being destroyed.
    bool WaitForNextDetection();
    // What the adapter listing said on its standard error: to the log when it differs
    // from the listing before, never to the console.
    void NoteListingErrors(const std::string& errors);
    // Body of the detection thread of a USB to serial block.
    void SerialUSBDetectionThread();
    void AttachWorker(NWorker*) override {}
    void RequestStopForJoin() override;
    // Once the detection thread has ended: the block's parameters no longer call it.
    void StopObserving();

    NDcsOptionsType mType;
    std::atomic<bool> mStopUsbDetection{false};
    std::mutex mDetectionWakeLock;
    std::condition_variable mDetectionWake;
    // The operator's thread and the detection thread may both run the rules.
    std::recursive_mutex mRulesLock;
    // Each adapter listing's number, in the order they were started; the newest applied
    // is kept under mRulesLock.
    std::atomic<std::uint64_t> mUsbListingsTaken{0};
    std::uint64_t mUsbListingApplied = 0;
    NChangedText mListingErrors;
    // The detection thread runs the rules: it goes before anything else of the block.
    NWorker mWorker{*this, [this] { StopObserving(); }};
};
