#pragma once

#include "utils/NObserver.h"

#include <vector>

class NStringParam;

// Keeps the machine's serial number and the serial numbers of its DCS ports equal:
// whichever of them changes, the others take its text at once. A parameter has only
// one link slot, so a plain link would let one port follow and the other lag behind
// until the next start.
class NSerialNumberLink : public NObserver {
public:
    // The followers take the source's text now.
    NSerialNumberLink(NStringParam* source, std::vector<NStringParam*> followers);
    ~NSerialNumberLink() override;
    NSerialNumberLink(const NSerialNumberLink&) = delete;
    NSerialNumberLink& operator=(const NSerialNumberLink&) = delete;

    void UpdateObserver(NObservable* source, void* hint) override;

private:
    void Spread(const NStringParam* from);

    std::vector<NStringParam*> mParams;
    bool mSpreading = false;
};
