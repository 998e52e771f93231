#pragma once

#include "params/NUIBoolParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"
#include "tracer/NInputEventSource.h"
#include "tracer/NPart.h"
#include "tracer/NPartCommand.h"
#include "utils/NChangedText.h"
#include "utils/NLogSource.h"
#include "utils/NThreadNew.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The part that owns the USB barcode scanner, a keyboard as far as the system can
// tell. Its thread "BarcodeReaderThread" finds the scanner among the input-event
// devices by its name, takes it exclusively, assembles the key presses of one scan
// into a code of digits and capital letters and publishes it in the barcode
// parameter.
class NBarcodeReader final : public NUtils::NWLanguage, public NPart, public NThreadNew {
public:
    // Asks the reader thread to give the device up and search for it again.
    class NCommandForceInit : public NPartCommand {
    public:
        explicit NCommandForceInit(NBarcodeReader* reader);

        void ExecuteCommand() override;
        void InitIfNeeded() override {}
        void PostExecution() override {}
        void CheckIsDone() override {}
        void CheckPrecondition() override {}
        int GetTimeoutValueMS() override { return 2000; }
        void ExecuteStop() override {}
        std::string GetParentPartName() override { return "NBarcodeReader"; }
        NUtils::NWStringID GetDoError() override;
        NUtils::NWStringID GetTimeoutError() override;

    private:
        NBarcodeReader* mReader;
    };

    // The name the scanner's input device reports.
    static const char* const SCANNER_NAME;
    static constexpr size_t KEY_BUFFER_SIZE = 2048;
    static constexpr size_t MAX_CODE_LENGTH = 1023;

    // Without a source the reader uses the instrument's input-event devices.
    explicit NBarcodeReader(std::shared_ptr<NInputEventSource> source = nullptr);
    ~NBarcodeReader() override;

    // The number of input-event devices.
    int GetNumEvents() const;

    void Execute() override;

    NUIBoolParam mStartReceived;
    NUIBoolParam mEndReceived;
    std::atomic<bool> mForceInit{false};
    NUIBoolParam mHasReader;
    NUIStringParam mBarcode;
    // Seconds after which an identical code is announced again; 0 announces every scan.
    NUIIntParam mRepeatInterval;
    NCommandForceInit* mForceInitCommand = nullptr;

private:
    struct ReaderState;

    // The numbers N of the devices "/dev/input/eventN", ascending.
    std::vector<int> ListEventDevices() const;
    // The listing's complaints go to the log when they change, never to the console:
    // on a machine without input devices it fails every second.
    void NoteListingErrors(const std::string& errors) const;
    void Search(ReaderState& state);
    bool IsScanner(int device) const;
    void OpenDevice(ReaderState& state);
    void ReadCodes(ReaderState& state);
    void CheckDeviceCount(ReaderState& state);
    // Publishes the current code once its framing is complete.
    void Frame(ReaderState& state);
    std::string Decode(const ReaderState& state) const;
    void Publish(ReaderState& state, const std::string& code);
    void DropDevice(ReaderState& state);
    void PrintCleanup() const;

    std::shared_ptr<NInputEventSource> mSource;
    NLogSource mReaderLog{"BarcodeReader"};
    // What the last listing complained of.
    mutable NChangedText mListingErrors;
    // The commands go once the reader thread, which sets what they act on, has ended.
    NWorker mWorker{*this, [this] { DeleteCommands(); }};
};
