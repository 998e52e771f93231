#pragma once

// The DCS side of the job states' tests: the machine with its communication ports,
// the blocks set up for a laboratory host on 127.0.0.1, and a scripted host.

#include "dcs/NDcsOptions.h"
#include "job/NTray.h"
#include "machine/NCommPreferences.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/dcs/DcsLinkTestSupport.h"

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace JobCycleTest {

using Records = std::vector<std::string>;

// The scripted machine services with the DCS ports and the job-storage preference.
class PortMachine : public CycleTest::TestMachine {
public:
    NCommPreferences* GetCommPreferences() override { return &mPorts; }
    bool IsOverwriteWarning() const override { return mOverwriteWarning; }
    void StartPartUpdates() override { mPartUpdatesStarted.store(true); }
    void WriteBackup(const std::string& folder, const std::string& root, const std::function<bool()>& stop) override
    {
        if (mBackupFails) {
            throw NUtils::NWException(std::string("archive not written"));
        }
        TestMachine::WriteBackup(folder, root, stop);
    }

    NCommPreferences mPorts;
    bool mOverwriteWarning = true;
    std::atomic<bool> mPartUpdatesStarted{false};
    bool mBackupFails = false;
};

// The block as the device of a laboratory host that listens on 127.0.0.1 at port.
inline void UseHost(NDcsOptions& options, int port, int traceFormat = 1)
{
    options.mDcsRoleType.GoToID(NDcsOptions::ROLE_DEVICE);
    options.mConnection.GoToID(NDcsOptions::CONNECTION_REMOTE);
    options.mInitialization.GoToID(NDcsOptions::INIT_AUTO);
    options.mIpAddress.SetValue("127.0.0.1");
    options.mPort.SetValue(port);
    options.mTrcfmt.GoToID(traceFormat);
    options.mPortEnabled.SetValue(true);
}

// What a scripted laboratory host saw of the tracer.
struct HostSeen {
    bool accepted = false;
    Records init;
    std::vector<Records> requests;
    std::vector<Records> jobs;
};

// The host's side of the tracer's call on an accepted channel: its first frame, then
// its initialisation (into init) answered with the trace format; false when the
// tracer did not get that far.
inline bool AnswerInitialisation(DcsLinkTest::Channel& host, int traceFormat, Records& init)
{
    if (host.ReadAndAck().empty() || !host.SendAndExpectAck({"STATUS=0"})) {
        return false;
    }
    init = host.ReadAndAck(3000);
    const std::string format = "TRCFMT=" + std::to_string(traceFormat) + ";400;E;B";
    return !init.empty() && host.SendAndExpectAck({"ANS=INI", "STATUS=0", "DEF=FIRSTREQ;12", format});
}

// The host's side: takes the tracer's call, answers its initialisation with the trace
// format, then takes the uploads; the connection closes when it returns.
inline HostSeen ServeHost(DcsLinkTest::Listener& listener, int traceFormat, int uploads, int acceptMs = 8000)
{
    HostSeen seen;
    DcsLinkTest::Channel host = listener.Accept(acceptMs);
    if (!host.IsOpen()) {
        return seen;
    }
    seen.accepted = true;
    if (!AnswerInitialisation(host, traceFormat, seen.init)) {
        return seen;
    }
    for (int i = 0; i < uploads; ++i) {
        const Records request = host.ReadAndAck(10000);
        if (request.empty()) {
            break;
        }
        seen.requests.push_back(request);
        if (!host.SendAndExpectAck({"ANS=12", "STATUS=0"})) {
            break;
        }
        seen.jobs.push_back(host.ReadAndAck(3000));
        host.SendAndExpectAck({"STATUS=0"});
    }
    return seen;
}

// A traced-looking job: circles of radius 25 mm on both eyes.
inline void FillCircles(NJob::NTray& tray)
{
    constexpr double TWO_PI = 6.283185307179586;
    for (NJob::NShape* outline : {&tray.Frame.RightEye.EdgeTrace, &tray.Frame.LeftEye.EdgeTrace}) {
        outline->ClearPoints();
        for (int i = 0; i < 400; ++i) {
            outline->InsertPoint(NJob::NShape::APPEND, 25.0, NAngle(i * TWO_PI / 400));
        }
    }
}

inline bool HasRecordStarting(const Records& records, const std::string& start)
{
    for (const std::string& record : records) {
        if (record.compare(0, start.size(), start) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace JobCycleTest
