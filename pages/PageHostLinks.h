#pragma once

class NDcsOptions;

// What the cycle preferences page asks of the links to laboratory hosts and from
// devices. The host connection talks to the operator through the cycle's shared
// message, so it runs on the cycle's side: ConnectToHost hands it over and returns
// once it is done, leaving the new link (or none) in the cycle status's slot of the
// block. The device links are requests to the host instance, which acts on them on
// its own thread.
class PageHostLinks {
public:
    virtual ~PageHostLinks() = default;

    virtual void ConnectToHost(NDcsOptions& block) = 0;
    // The device link of a serial or USB-to-serial block: built or dropped.
    virtual void RequestSerialDeviceLink(NDcsOptions& block, bool build) = 0;
    // The UDP discovery server of the Ethernet block, or the refusal of its devices.
    virtual void RequestEthernetListen(bool start) = 0;
};
