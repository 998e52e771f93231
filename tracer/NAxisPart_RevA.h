#pragma once

#include "tracer/NAxisCommand.h"
#include "tracer/NAxisIncrementCommand.h"
#include "tracer/NAxisPart.h"
#include "utils/NLogSource.h"

#include <memory>
#include <string>

// An axis of the instrument: it takes its position from the encoder read-out and
// jogs through the tracer worker.
class NAxisPart_RevA : public NAxisPart {
public:
    class NCommandStop : public NAxisCommand {
    public:
        explicit NCommandStop(NAxisPart_RevA* axis);
        void CheckPrecondition() override;
        void ExecuteCommand() override {}
    };

    // Jogs on the tracer worker and waits for it; a jog the worker could not do
    // fails the command.
    class NCommandIncrement : public NAxisIncrementCommand {
    public:
        NCommandIncrement(NAxisPart_RevA* axis, bool plus);
        void ExecuteCommand() override;
    };

    class NCommandIncPlus : public NCommandIncrement {
    public:
        explicit NCommandIncPlus(NAxisPart_RevA* axis) : NCommandIncrement(axis, true) {}
    };

    class NCommandIncMinus : public NCommandIncrement {
    public:
        explicit NCommandIncMinus(NAxisPart_RevA* axis) : NCommandIncrement(axis, false) {}
    };

    class NCommandMovementTest : public NAxisCommand {
    public:
        explicit NCommandMovementTest(NAxisPart_RevA* axis);
        void CheckPrecondition() override;
        void ExecuteCommand() override {}
    };

    // Null unless the revision is "A".
    static std::unique_ptr<NAxisPart_RevA> CreateIfRevMatch(const std::string& revision, const std::string& name);

    NAxisPart_RevA(std::string revision, std::string name);

    // The carriage reads all encoders through the worker first; every axis then
    // copies its own encoder into its actual position.
    bool SlowUpdate(bool force) override;

private:
    NLogSource mAxisLog{"AxisPart"};
};
