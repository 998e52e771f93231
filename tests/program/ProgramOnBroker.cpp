#include "tests/program/ProgramOnBroker.h"

#include "tests/support/WaitUntil.h"

#include "BaseTypes_types.h"
#include "Pages_types.h"
#include "UxServerCommand_types.h"

#include <csignal>
#include <fstream>

namespace ProgramTest {

using ZandorTest::WaitUntil;
using Kervanta::Services::Connector::UxRecordCodec;

namespace {

// The value goes in unescaped, so it must not hold characters such as < or &.
std::string Setting(const std::string& name, const std::string& value)
{
    return "<" + name + " valid=\"yes\" empty=\"no\">" + value + "</" + name + ">\n";
}

} // namespace

std::vector<std::string> ProgramOnBroker::Queues()
{
    // DATA_CHANGED is not among them: that is where Send publishes towards the program.
    return {PUBLISH_PAGE, PUBLISH_STRING, SET_VALUE, NEW_HEARTBEAT, PULSE_HEARTBEAT};
}

ProgramOnBroker::ProgramOnBroker() : mUx(std::make_unique<BrokerStandIn>(Queues())) {}

ProgramOnBroker::~ProgramOnBroker()
{
    Stop();
}

// Gives -1 when no program is running, as in the destructor after a test that already stopped it.
// The output is copied before reset destroys the child.
int ProgramOnBroker::Stop()
{
    if (!mProgram) {
        return -1;
    }
    const int status = mProgram->Terminate(ZandorTest::Scaled(std::chrono::seconds(20)));
    mLastOutput = mProgram->Output();
    if (HasFailure()) {
        std::cout << "--- the program's console ---\n" << mProgram->Output() << std::endl;
    }
    mProgram.reset();
    return status;
}

void ProgramOnBroker::Start(int hostPort, int brokerPort)
{
    // Comes first because the stream below opens a file in setup/ and cannot create the folder
    // itself.
    AppTest::PrepareSimulationFolder();
    // The tracer as the device of a laboratory host on 127.0.0.1, connected when
    // a job is stored.
    std::ofstream("setup/commPreferences.xml")
        << "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root>\n<Ethernet>\n"
        << Setting("PortEnabled", "true") << Setting("DcsRoleType", "0") << Setting("Connection", "5")
        << Setting("IpAddress", "127.0.0.1") << Setting("Port", std::to_string(hostPort))
        << Setting("Initialization", "0") << Setting("Trcfmt", "1") << "</Ethernet>\n</root>\n";
    // The stream above was a temporary and is closed by now, so the child finds a finished file.
    mProgram = std::make_unique<AppTest::ZandorChild>(std::vector<std::string>{},
                                                      AppTest::SimulationEnvironment(brokerPort));
}

void ProgramOnBroker::NewUxServer()
{
    mUx.reset();
    mUx = std::make_unique<BrokerStandIn>(Queues(), BrokerPort(), true);
}

std::vector<Value> ProgramOnBroker::Values()
{
    std::vector<Value> values;
    for (const auto& delivery : mUx->Deliveries(SET_VALUE)) {
        UxGetSetValue record;
        try {
            UxRecordCodec::Decode(delivery.mBody, record);
        } catch (const std::exception&) {
            continue;
        }
        // Positions count decoded records: of three deliveries with an unreadable second, two
        // values come back, and a wait with `from` 2 looks at what follows them.
        values.push_back({record.uri, record.valueString});
    }
    return values;
}

std::vector<std::string> ProgramOnBroker::StringUris()
{
    std::vector<std::string> uris;
    for (const auto& delivery : mUx->Deliveries(PUBLISH_STRING)) {
        UxString value;
        try {
            UxRecordCodec::Decode(delivery.mBody, value);
        } catch (const std::exception&) {
            continue;
        }
        uris.push_back(value.value_URI);
    }
    return uris;
}

std::vector<std::pair<std::string, int>> ProgramOnBroker::Heartbeats(const std::string& queue)
{
    std::vector<std::pair<std::string, int>> beats;
    for (const auto& delivery : mUx->Deliveries(queue)) {
        UxHeartbeat beat;
        try {
            UxRecordCodec::Decode(delivery.mBody, beat);
        } catch (const std::exception&) {
            continue;
        }
        beats.emplace_back(beat.appId, static_cast<int>(beat.value));
    }
    return beats;
}

std::vector<std::string> ProgramOnBroker::PageIds()
{
    std::vector<std::string> ids;
    for (const auto& delivery : mUx->Deliveries(PUBLISH_PAGE)) {
        UxPage page;
        try {
            UxRecordCodec::Decode(delivery.mBody, page);
        } catch (const std::exception&) {
            continue;
        }
        ids.push_back(page.id);
    }
    return ids;
}

bool ProgramOnBroker::WaitForValue(const std::string& uri, const std::string& value, std::chrono::seconds timeout,
                                   size_t from)
{
    return WaitUntil(
        [&] {
            const std::vector<Value> values = Values();
            // With `from` 0 a value sent long ago counts; take the size of Values() before a step
            // to wait for what it causes. A `from` past the end means no match yet.
            for (size_t i = from; i < values.size(); ++i) {
                if (values[i].mUri == uri && values[i].mValue == value) {
                    return true;
                }
            }
            return false;
        },
        timeout, LOOK_AGAIN);
}

bool ProgramOnBroker::WaitForReadyAfterReset(std::chrono::seconds timeout)
{
    return WaitUntil(
        [] {
            // Read from the top on each look, so READY, RESET, READY matches at the third line and
            // the first READY is passed over. A log that does not exist yet reads as empty and the
            // wait goes on.
            std::ifstream log("logs/cycle.log");
            std::string line;
            bool reset = false;
            while (std::getline(log, line)) {
                if (line.find("Start execution of state: RESET") != std::string::npos) {
                    reset = true;
                } else if (reset && line.find("Start execution of state: READY") != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        timeout, LOOK_AGAIN);
}

bool ProgramOnBroker::WaitForPage(const std::string& id, std::chrono::seconds timeout, size_t from)
{
    return WaitUntil(
        [&] {
            const std::vector<std::string> ids = PageIds();
            for (size_t i = from; i < ids.size(); ++i) {
                if (ids[i] == id) {
                    return true;
                }
            }
            return false;
        },
        timeout, LOOK_AGAIN);
}

void ProgramOnBroker::Send(const std::string& uri, const std::string& value)
{
    UxGetSetValue record;
    // Thrift's setters also mark the field as set; an optional field filled by plain assignment
    // would not be written.
    record.__set_uri(uri);
    record.__set_valueString(value);
    mUx->Publish("", DATA_CHANGED, UxRecordCodec::Encode(record));
}

} // namespace ProgramTest
