#pragma once

#include "cycle/NGuidedState.h"

#include <cstdint>

namespace NTracerCycleStates {

// The frame bevel calibration: the operator holds the stylus in the bevel groove at
// the bottom of each eye of a metal frame and captures the live bevel reading; the
// two readings become the core's frame bevel positions, sent to the board and stored.
class CALIBRATION_FRAME_BEVEL : public NGuidedState {
public:
    // A capture must be above this to be taken.
    static constexpr int32_t LOWEST_REFUSED = 500;
    // The record keeps 16 bits: a larger capture is refused, not cut down.
    static constexpr int32_t LARGEST_STORED = 65535;

    CALIBRATION_FRAME_BEVEL(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override;
    // Always back to the calibration menu.
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;

    int32_t GetCapturedRight() const { return mRight; }
    int32_t GetCapturedLeft() const { return mLeft; }

private:
    // Captures one eye into value; false when a stop or a tracer error ended it.
    bool Capture(const char* key, uint16_t stored, int32_t& value);
    bool Interrupted() const;
    void Abort();

    int32_t mRight = 0;
    int32_t mLeft = 0;
};

} // namespace NTracerCycleStates
