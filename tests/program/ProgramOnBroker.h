#pragma once

// The program as the UX server and a laboratory host see it: started as a child in
// a scratch working folder in simulation mode, against the test run's broker, with
// the UX server's stand-in on the broker and a laboratory host listening on loopback.
// Every step of a test goes through the broker only, as an operator's would.

#include "libhmi/UxRecordCodec.h"
#include "tests/app/ZandorChild.h"
#include "tests/support/BrokerStandIn.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ProgramTest {

const std::string UX = "kervanta.services.ux.";
const std::string PUBLISH_PAGE = UX + "publishPage";
const std::string PUBLISH_STRING = UX + "publishString";
const std::string SET_VALUE = UX + "setValue";
const std::string NEW_HEARTBEAT = UX + "newHeartbeat";
const std::string PULSE_HEARTBEAT = UX + "pulseHeartbeat";
const std::string DATA_CHANGED = UX + "dataChanged";

// Where the UX server sees and sets what the road needs.
const std::string PRODUCTION_COMMAND = "amqp://page_production_Command_Value";
const std::string CYCLE_STATE = "amqp://page_bird_view_CycleState_Value";
const std::string MESSAGE_TEXT = "amqp://page_cyclemessage_text_Value";
const std::string MESSAGE_INT = "amqp://page_cyclemessage_intValueA_Value";
const std::string MESSAGE_DOUBLE = "amqp://page_cyclemessage_doubleValueA_Value";
const std::string MESSAGE_RESPONSE = "amqp://page_cyclemessage_Response_Value";

// How often a wait of these tests looks again at what the program did: each look
// decodes all the UX server was sent, which under an emulator is not free.
constexpr std::chrono::milliseconds LOOK_AGAIN{50};

struct Value {
    std::string mUri;
    std::string mValue;
};

class ProgramOnBroker : public testing::Test {
protected:
    ProgramOnBroker();
    ~ProgramOnBroker() override;
    // Lays out the working folder (the defaults, simulation on, the Ethernet host link
    // of the tracer pointed at hostPort) and starts the program in it.
    void Start(int hostPort, int brokerPort = BrokerPort());
    // Ends the program with SIGTERM, which it answers by shutting down: status 0.
    int Stop();
    // The console of the program Stop ended.
    std::string mLastOutput;
    // The stand-in of a UX server that came (back) after the program: it keeps what
    // the queues hold.
    void NewUxServer();

    // What the UX server was sent, decoded.
    std::vector<Value> Values();
    std::vector<std::string> StringUris();
    std::vector<std::pair<std::string, int>> Heartbeats(const std::string& queue);
    std::vector<std::string> PageIds();
    // Waits until the UX server has been sent value on uri, after the first `from`
    // value updates of this stand-in.
    bool WaitForValue(const std::string& uri, const std::string& value, std::chrono::seconds timeout,
                      size_t from = 0);
    bool WaitForPage(const std::string& id, std::chrono::seconds timeout, size_t from = 0);
    // Waits until the cycle is READY after the start-up's reset. The first READY comes
    // before it, and WAIT_FOR_RESET takes whatever command is waiting: a command sent
    // then goes to the reset. The UX server may never see the states in between (the
    // newest value goes out), so the cycle's own log tells it.
    bool WaitForReadyAfterReset(std::chrono::seconds timeout);
    // What the UX server sends when the operator sets a value.
    void Send(const std::string& uri, const std::string& value);

    // The stand-in's queues; declared before the program starts, so nothing is lost.
    static std::vector<std::string> Queues();

    ZandorTest::ScratchDir mScratch;
    std::unique_ptr<BrokerStandIn> mUx;
    std::unique_ptr<AppTest::ZandorChild> mProgram;
};

} // namespace ProgramTest
