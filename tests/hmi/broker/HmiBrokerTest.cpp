// The binding through the real connector on the test run's broker, with the UX
// server's stand-in on the other side.
#include "cycle/NCycleCommand.h"
#include "hmi/HmiCycleInterface.h"
#include "hmi/NUxGenerator.h"
#include "libhmi/UxRecordCodec.h"
#include "libhmi/connector/UxConnector.h"
#include "params/NUIAngleParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"
#include "tests/support/BrokerStandIn.h"

#include <gtest/gtest.h>

#include <memory>

using Kervanta::Services::Connector::UxRecordCodec;
using Kervanta::Services::Ventrel::UxConnector;

namespace {

const std::string kSetValue = "kervanta.services.ux.setValue";
const std::string kDataChanged = "kervanta.services.ux.dataChanged";

std::string Body(const std::string& uri, const std::string& value)
{
    UxGetSetValue record;
    record.__set_uri(uri);
    record.__set_valueString(value);
    return UxRecordCodec::Encode(record);
}

// The fixture inherits these parameters instead of holding them as members. Bases are built before
// members and destroyed after them, so the parameters exist before the rig and outlive the rig and
// the connector that work on them.
struct Params {
    Params()
    {
        speed.Init(10, 0, 500, "Speed");
        gain.Init(1.0, 0.0, 100.0, "Gain");
        tilt.InitAngle(NAngle(0.0), NAngle(-3.0), NAngle(3.0), "Tilt");
        password.Init("", "Password");
    }
    NUIIntParam speed;
    NUIDoubleParam gain;
    NUIAngleParam tilt;
    NUIStringParam password;
};

// Brokers first, the connector after them and gone before them: the input broker
// is the connector's consumer, which must outlive the connector's reader.
class HmiBrokerTest : public testing::Test, protected Params {
protected:
    HmiBrokerTest()
    {
        NUxGenerator::ConvertInteger(&speed, "amqp://page_test", NUxInput::Offered());
        NUxGenerator::ConvertDouble(&gain, "amqp://page_test", NUxInput::Offered());
        NUxGenerator::ConvertParamToWidget(&tilt, "amqp://page_test", NUxInput::Offered());
        NUxGenerator::ConvertString(&password, "amqp://pagehome_usr_Management_", NUxInput::Offered());
        connector = std::make_unique<UxConnector>(BrokerSettings());
        // The two directions are joined separately: the output broker gets the connector to send
        // through, and the input broker is registered as the consumer of what the connector
        // receives.
        rig.Out().SetConnector(connector.get());
        connector->service.RegisterMessageConsumer(&rig.In());
    }
    ~HmiBrokerTest() override { ParamToHmiBroker::TearDownHmi(connector); }

    UxGetSetValue Value(const BrokerStandIn::Received& received)
    {
        UxGetSetValue record;
        UxRecordCodec::Decode(received.mBody, record);
        return record;
    }

    HmiTest::HmiRig rig;
    BrokerStandIn ux{{kSetValue}};
    std::unique_ptr<UxConnector> connector;
};

TEST_F(HmiBrokerTest, AParameterChangeReachesSetValueAsItsUriAndText)
{
    speed.SetValue(42);
    gain.SetValue(12.5);
    tilt.SetDegrees(90.0);
    password.SetValue("plain text");

    const auto received = ux.WaitFor(kSetValue, 4);
    ASSERT_EQ(received.size(), 4u);
    // A map keyed by address makes the comparison independent of the order of delivery. Four
    // deliveries and four distinct keys together show that each change was sent once.
    std::map<std::string, std::string> values;
    for (const auto& delivery : received) {
        const UxGetSetValue value = Value(delivery);
        values[value.uri] = value.valueString;
    }
    // The text form depends on the parameter: integers are plain, doubles carry six decimals, and
    // the angle travels in degrees.
    EXPECT_EQ(values, (std::map<std::string, std::string>{
                          {"amqp://page_test_Speed_Value", "42"},
                          {"amqp://page_test_Gain_Value", "12.500000"},
                          {"amqp://page_test_Tilt_Value", "90.000000"},
                          {"amqp://pagehome_usr_Management__Password_Value", "plain text"}}));
}

TEST_F(HmiBrokerTest, OperatorInputOnDataChangedSetsTheParameter)
{
    // The input arrives asynchronously, so the test waits for the recorder to see a change before
    // it reads anything.
    HmiTest::Recorder seen(speed, [this] { return std::to_string(speed.GetValue()); });
    ux.Publish("", kDataChanged, Body("amqp://page_test_Speed_Value", "77"));
    ASSERT_TRUE(seen.WaitForCount(1));
    EXPECT_EQ(seen.Values().front(), "77");

    // The widget tells the UX server the value it now holds.
    const auto received = ux.WaitFor(kSetValue, 1);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(Value(received.front()).uri, "amqp://page_test_Speed_Value");
    EXPECT_EQ(Value(received.front()).valueString, "77");
}

TEST_F(HmiBrokerTest, RefusedInputIsAnsweredWithTheRealValue)
{
    // The value 99 lies inside the range 0 to 500, so it is the access level that has it refused,
    // not the limits.
    speed.mAccessLevel = NUserManagement::ADMIN;
    ux.Publish("", kDataChanged, Body("amqp://page_test_Speed_Value", "99"));
    ux.Publish("", kDataChanged, Body("amqp://page_test_Speed_MinValue", "-1000"));
    const auto received = ux.WaitFor(kSetValue, 1);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(Value(received.front()).valueString, "10");
    EXPECT_EQ(speed.GetValue(), 10);
    EXPECT_EQ(speed.GetMinValue(), 0) << "limits are not taken from outside";
}

TEST_F(HmiBrokerTest, TheCycleInterfaceTurnsTheGlobalValuesIntoCycleCommands)
{
    // The cycle is declared before the interface that points to it, so the interface is destroyed
    // first.
    CycleTest::CycleRig cycle;
    cycle.Build(std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine));
    HmiCycleInterface hmi(cycle.mCycle.get());
    NCycleCommand& command = cycle.mCycle->GetCommand();

    ux.Publish("", kDataChanged, Body("amqp://system_CurrentPage_Value", "diagnostic"));
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return command.IsWaiting(); }));
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::SHOW_SCREEN);
    EXPECT_EQ(command.intParameterA.GetValue(), 6);
    // Taking the command ends its waiting state. Without this the next wait would succeed at once
    // on the old SHOW_SCREEN command.
    command.Take();

    ux.Publish("", kDataChanged, Body("amqp://system_Command_Value", "CYCLE_START"));
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return command.IsWaiting(); }));
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::START_PROCESS);

    // The reset of the command goes back to the UX server.
    bool reset = false;
    // Other addresses may be reported under the same name, so every delivery so far is searched
    // for the command's address with an empty text. The flag keeps a match found in any round.
    HmiTest::WaitUntil([&] {
        for (const auto& delivery : ux.Deliveries(kSetValue)) {
            const UxGetSetValue value = Value(delivery);
            reset = reset || (value.uri == "amqp://system_Command_Value" && value.valueString.empty());
        }
        return reset;
    });
    EXPECT_TRUE(reset);
    // The interface and the cycle go before the broker: no setter may still use them.
    EXPECT_TRUE(HmiToParamBroker::WaitUntilIdle(10000));
}

} // namespace
