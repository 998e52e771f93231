#pragma once

#include "libhmi/UxRecordCodec.h"
#include "libhmi/connector/UxConnector.h"
#include "tests/hmi/HmiTestSupport.h"
#include "tests/pages/broker/UxLinkEnd.h"
#include "tests/support/BrokerStandIn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ServicePagesBroker {

const std::string PUBLISH_PAGE = "kervanta.services.ux.publishPage";
const std::string SET_VALUE = "kervanta.services.ux.setValue";
const std::string DATA_CHANGED = "kervanta.services.ux.dataChanged";

// Brokers first, the connector after them and gone before them: the input broker
// is the connector's consumer and must outlive the connector's reader. The UX
// server's stand-in listens on pages and values.
class ServicePagesOnBroker : public testing::Test {
protected:
    ~ServicePagesOnBroker() override { StopInput(); }

    // Called once the pages are built, as the start-up does.
    void Connect()
    {
        connector = std::make_unique<Kervanta::Services::Ventrel::UxConnector>(BrokerSettings());
        rig.Out().SetConnector(connector.get());
        connector->service.RegisterMessageConsumer(&rig.In());
    }
    // Ends the link (PagesOnBrokerLink::EndLink): what the input's threads wrote may be
    // read after this, and the pages that took input may go.
    void StopInput() { PagesOnBrokerLink::EndLink(rig, connector); }
    // What the UX server sends for a press.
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
    // The values the UX server has been sent on the URI, in order.
    std::vector<std::string> ValuesOn(const std::string& uri)
    {
        std::vector<std::string> values;
        for (const auto& delivery : ux.Deliveries(SET_VALUE)) {
            UxGetSetValue record;
            Kervanta::Services::Connector::UxRecordCodec::Decode(delivery.mBody, record);
            if (record.uri == uri) {
                values.push_back(record.valueString);
            }
        }
        return values;
    }
    // Waits until the UX server has been sent the value on the URI.
    bool Receives(const std::string& uri, const std::string& value)
    {
        return HmiTest::WaitUntil([&] {
            for (const std::string& sent : ValuesOn(uri)) {
                if (sent == value) {
                    return true;
                }
            }
            return false;
        });
    }

    HmiTest::HmiRig rig;
    BrokerStandIn ux{{PUBLISH_PAGE, SET_VALUE}};
    std::unique_ptr<Kervanta::Services::Ventrel::UxConnector> connector;

private:
    size_t mPages = 0;
};

} // namespace ServicePagesBroker
