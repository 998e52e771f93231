#pragma once

#include "utils/NIoStream.h"
#include "utils/NLogSource.h"
#include "utils/NSerialPortSetting.h"
#include "utils/NThread.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <memory>
#include <string>
#include <termios.h>

namespace NUtils {

// One serial line in raw mode, and the thread that moves bytes between it and a
// stream pair: up to 1024 bytes each way per pass, a pause of mIdleSleepMs when
// nothing moved. The thread idles until the port is open.
class NSerialPort final : public NThread, public NWLanguage {
public:
    static constexpr unsigned int CHUNK = 1024;
    static constexpr size_t LOG_PIECE = 2000;

    // Either stream may be empty when the thread is never started.
    NSerialPort(std::string device, std::shared_ptr<NInputStream> input, std::shared_ptr<NOutputStream> output);

    // Opens the device (read-write, no controlling terminal, non-blocking) and
    // applies mSetting. False, and nothing but the failure logged, when the device
    // cannot be opened; the owner may call it again (a re-plugged adapter).
    bool Open();
    // Applies the setting to the open port and keeps it; "COM_OPEN_FAILED" for a
    // value outside the table, with the port left as it was.
    void SetPortSetting(const NSerialPortSetting& setting);
    // Writes all bytes, waiting for room when the driver's buffer is full; the third
    // failure in a row throws "Serial port write error".
    unsigned int Write(const char* data, unsigned int size);
    void Execute() override;
    // The setting's raw-mode line written into the attributes: only the bits the
    // setting names change. The setting must be valid.
    static void ApplyToAttributes(const NSerialPortSetting& setting, termios& attributes);
    static bool IsValid(const NSerialPortSetting& setting);
    // Every byte through NLog::GetCStyleSafeString.
    std::string BinaryToString(const char* data, unsigned int size) const;

    bool IsOpen() const { return mHandle.load() > 0; }
    int GetHandle() const { return mHandle.load(); }

    std::atomic<int> mHandle{0};
    NLogSource mLogSource;
    std::string mPortName;
    NSerialPortSetting mSetting;
    std::shared_ptr<NInputStream> mInputStream;
    std::shared_ptr<NOutputStream> mOutputStream;
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mLogData{false};
    int mIdleSleepMs = 100;

private:
    // The applied baud rate, for the reader thread's write time-outs.
    std::atomic<int32_t> mLineBaud{9600};

    bool WaitForRoom(unsigned int bytesLeft) const;
    void LogReceived(const char* data, unsigned int size) const;
    void StopExecute() override { mStopRequested.store(true); }
    void ClosePort();

    // The thread reads the port: it is closed once the thread has ended.
    NWorker mWorker{*this, [this] { ClosePort(); }};
};

} // namespace NUtils
