/*
 * Carries out a page's link requests on a running tracer cycle. Connecting to the host is handed
 * to the cycle as a piece of work, while serial, USB and Ethernet requests are only passed on to
 * the host instance.
 */
#include "pages/PageCycleHostLinks.h"

#include "cycle/CONNECT_TO_HOST.h"
#include "cycle/NTracerCycle.h"
#include "cycle/NTracerCycleHostInstance.h"
#include "dcs/NDcsOptions.h"
#include "pages/PageCycleHostLinks_Language.h"
#include "tracer/TracerText.h"
#include "utils/NWException.h"

void PageCycleHostLinks_Language::DefineText()
{
    SetText("ERR_CYCLE_NOT_RUNNING", "The host connection was not made: the cycle is not running.");
}

PageCycleHostLinks::PageCycleHostLinks(NTracerCycle& cycle, NTracerCycleHostInstance& hostInstance)
    : NUtils::NWLanguage(TracerText::ClassOf<PageCycleHostLinks_Language>()), mCycle(cycle),
      mHostInstance(hostInstance)
{
}

void PageCycleHostLinks::ConnectToHost(NDcsOptions& block)
{
    NTracerCycleStatus* status = &mCycle.GetTracerStatus();
    NCycleMachine* machine = mCycle.GetMachine();
    // The lambda captures local variables by reference, so they must stay alive until it has run
    // or been given up. It borrows the current state's message and log source, so the connection
    // reports where that state does.
    const bool ran = mCycle.RunOnCycle([&](NCycleState& current) {
        NTracerCycleStates::CONNECT_TO_HOST connect(status, machine, nullptr, &block);
        connect.SetMessage(current.GetMessage());
        connect.SetLogSource(current.GetLogSource());
        connect.ConnectToHost();
    });
    if (!ran) {
        throw NUtils::NWException(this, "ERR_CYCLE_NOT_RUNNING");
    }
}

void PageCycleHostLinks::RequestSerialDeviceLink(NDcsOptions& block, bool build)
{
    // Every type other than DCS_OPTIONS_USB_SERIAL is treated as a plain serial link; the caller
    // chooses which blocks to pass.
    const bool usb = block.GetType() == DCS_OPTIONS_USB_SERIAL;
    if (build) {
        mHostInstance.Request(usb ? NTracerCycleHostInstance::BUILD_USB_SERIAL_LINK
                                  : NTracerCycleHostInstance::BUILD_SERIAL_LINK);
    } else {
        mHostInstance.Request(usb ? NTracerCycleHostInstance::DROP_USB_SERIAL_LINK
                                  : NTracerCycleHostInstance::DROP_SERIAL_LINK);
    }
}

void PageCycleHostLinks::RequestEthernetListen(bool start)
{
    mHostInstance.Request(start ? NTracerCycleHostInstance::START_DISCOVERY
                                : NTracerCycleHostInstance::REFUSE_ETHERNET);
}
