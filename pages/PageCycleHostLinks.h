#pragma once

#include "pages/PageHostLinks.h"
#include "utils/NWLanguage.h"

class NTracerCycle;
class NTracerCycleHostInstance;

// The cycle preferences page's links on the running tracer cycle. The host connection
// is handed to the cycle thread, which runs it between its looks for the current
// state's successor: its messages then never meet the states' own on the one shared
// dialog. The device links are requests to the host instance's flags.
class PageCycleHostLinks : public PageHostLinks, public NUtils::NWLanguage {
public:
    // Neither is owned; both outlive the page.
    PageCycleHostLinks(NTracerCycle& cycle, NTracerCycleHostInstance& hostInstance);

    // Throws when the cycle is not running, or ends before the connection ran.
    void ConnectToHost(NDcsOptions& block) override;
    void RequestSerialDeviceLink(NDcsOptions& block, bool build) override;
    void RequestEthernetListen(bool start) override;

private:
    NTracerCycle& mCycle;
    NTracerCycleHostInstance& mHostInstance;
};
