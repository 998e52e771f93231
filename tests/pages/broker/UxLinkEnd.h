#pragma once

#include "libhmi/connector/UxConnector.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace PagesOnBrokerLink {

// Ends the link a broker test lent the HMI floor, before the test's pages go. The
// output broker sends through the connector outside its lock, and the connector's
// reader calls the input broker: the output broker is first given the recorder, and
// once a later value has gone there no send through the connector is under way; the
// connector goes next, and then the floor, whose input broker joins every setter
// thread it started, so that what those threads wrote may be read after this.
inline void EndLink(HmiTest::HmiRig& rig, std::unique_ptr<Kervanta::Services::Ventrel::UxConnector>& connector)
{
    if (connector) {
        const HmiTest::Sent flush{"amqp://test_LinkEnd_Value", "flush"};
        rig.RecordSends();
        rig.Out().PublishEvent(flush.first, flush.second);
        EXPECT_TRUE(rig.WaitForSend(flush)) << "a send through the connector did not end";
        connector.reset();
    }
    rig.Quiet();
}

} // namespace PagesOnBrokerLink
