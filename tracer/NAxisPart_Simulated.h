#pragma once

#include "tracer/NAxisCommand.h"
#include "tracer/NAxisIncrementCommand.h"
#include "tracer/NAxisPart.h"

#include <memory>
#include <string>

class NSimulator;

// An axis of a machine without hardware: an increment moves the actual position to
// the target through the simulator, a while later, and the stop cancels that move.
class NAxisPart_Simulated : public NAxisPart {
public:
    // How long a simulated move takes.
    static constexpr int64_t MOVE_DELAY_MS = 500;

    class NCommandStop : public NAxisCommand {
    public:
        explicit NCommandStop(NAxisPart_Simulated* axis);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
    };

    // Done only once the axis has reached its target, so a move that never arrives
    // ends as a time-out.
    class NCommandIncrement : public NAxisIncrementCommand {
    public:
        NCommandIncrement(NAxisPart_Simulated* axis, bool plus);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };

    class NCommandIncPlus : public NCommandIncrement {
    public:
        explicit NCommandIncPlus(NAxisPart_Simulated* axis) : NCommandIncrement(axis, true) {}
    };

    class NCommandIncMinus : public NCommandIncrement {
    public:
        explicit NCommandIncMinus(NAxisPart_Simulated* axis) : NCommandIncrement(axis, false) {}
    };

    class NCommandMovementTest : public NAxisCommand {
    public:
        explicit NCommandMovementTest(NAxisPart_Simulated* axis);
        void CheckPrecondition() override;
        void ExecuteCommand() override {}
    };

    // Null when the revision is "NONE".
    static std::unique_ptr<NAxisPart_Simulated> CreateIfRevMatch(const std::string& revision, NSimulator* simulator,
                                                                 const std::string& name);

    NAxisPart_Simulated(std::string name, NSimulator* simulator);

    // "MOVE_TO <axis>": the simulator command of this axis's moves.
    std::string GetMoveName() const;

    // Not owned.
    NSimulator* mSimulator;
};
