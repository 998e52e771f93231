#pragma once

#include "hmi/HmiToParamBroker.h"
#include "hmi/ParamToHmiBroker.h"
#include "libhmi/UxRecordCodec.h"
#include "libhmi/connector/UxConnector.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"
#include "tests/pages/broker/UxLinkEnd.h"
#include "tests/support/BrokerStandIn.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace PagesOnBroker {

const std::string PUBLISH_PAGE = "kervanta.services.ux.publishPage";
const std::string SET_VALUE = "kervanta.services.ux.setValue";
const std::string DATA_CHANGED = "kervanta.services.ux.dataChanged";

// Brokers first, the connector after them and gone before them: the input broker
// is the connector's consumer and must outlive the connector's reader. The cycle
// runs a scripted state; the UX server's stand-in listens on pages and values.
class CalibrationPagesOnBroker : public testing::Test {
protected:
    CalibrationPagesOnBroker()
    {
        cycle.Build(std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine));
    }
    ~CalibrationPagesOnBroker() override { Finish(); }

    // Before the test's own objects go (PagesOnBrokerLink::EndLink).
    void Finish() { PagesOnBrokerLink::EndLink(rig, connector); }

    // Called once the pages are built, as the start-up does.
    void Connect()
    {
        connector = std::make_unique<Kervanta::Services::Ventrel::UxConnector>(BrokerSettings());
        rig.Out().SetConnector(connector.get());
        connector->service.RegisterMessageConsumer(&rig.In());
    }
    // What the UX server sends for a press or an edit.
    void Send(const std::string& uri, const std::string& value)
    {
        UxGetSetValue record;
        record.__set_uri(uri);
        record.__set_valueString(value);
        ux.Publish("", DATA_CHANGED, Kervanta::Services::Connector::UxRecordCodec::Encode(record));
    }
    // The page as the UX server receives it.
    UxPage Published(UxPage& page)
    {
        connector->PublishPage(&page);
        const auto received = ux.WaitFor(PUBLISH_PAGE, ++mPages);
        UxPage decoded;
        if (received.size() >= mPages) {
            Kervanta::Services::Connector::UxRecordCodec::Decode(received[mPages - 1].mBody, decoded);
        }
        return decoded;
    }
    // Waits until the UX server has been sent the value on the URI.
    bool Receives(const std::string& uri, const std::string& value)
    {
        return HmiTest::WaitUntil([&] {
            for (const auto& delivery : ux.Deliveries(SET_VALUE)) {
                UxGetSetValue record;
                Kervanta::Services::Connector::UxRecordCodec::Decode(delivery.mBody, record);
                if (record.uri == uri && record.valueString == value) {
                    return true;
                }
            }
            return false;
        });
    }

    HmiTest::HmiRig rig;
    CycleTest::CycleRig cycle;
    BrokerStandIn ux{{PUBLISH_PAGE, SET_VALUE}};
    std::unique_ptr<Kervanta::Services::Ventrel::UxConnector> connector;

private:
    size_t mPages = 0;
};

} // namespace PagesOnBroker
