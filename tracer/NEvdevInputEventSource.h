#pragma once

#include "tracer/NInputEventSource.h"

// The scanner's input-event device, taken exclusively so that its key presses
// reach no other reader of keyboard input.
class NEvdevInputEventSource : public NInputEventSource {
public:
    ~NEvdevInputEventSource() override;

    OpenResult Open(const std::string& path) override;
    void Close() override;

protected:
    int GetDescriptor() const override { return mDescriptor; }

private:
    int mDescriptor = -1;
};
