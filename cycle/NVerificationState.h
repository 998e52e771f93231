#pragma once

#include "cycle/NGuidedState.h"
#include "machine/VerificationCheckList.h"

#include <cstdint>
#include <string>

namespace NTracerCycleStates {

// The base of the verifications: the operator mounts the reference piece, the core
// runs the verification trace of it, the figures are judged against the allowance,
// the result is shown and a "PASS" marks the verification done. In automatic mode
// the next due verification follows while every result passes.
class NVerificationState : public NGuidedState {
public:
    static constexpr const char* PASS = "PASS";
    static constexpr const char* FAIL = "FAIL";
    static constexpr const char* ABORTED = "Aborted Verification";
    // The verdicts the core leaves in the command's sub-mode.
    static constexpr uint8_t VERDICT_PASSED = 2;
    static constexpr uint8_t VERDICT_FAILED = 3;
    static constexpr uint8_t VERDICT_ERROR = 4;

    // A deviation equal to the allowance passes. The core's own failure is a FAIL;
    // only a run it ended with an error is aborted.
    static std::string JudgeCircumference(float deviation, float allowed, uint8_t verdict);
    // A slope equal to the allowed slope passes; the verdict as above.
    static std::string JudgeSlope(int32_t slope, int32_t allowed, uint8_t verdict);

    // Back to the verification menu, automatic while this verification left it so.
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;

    bool IsAutomatic() const { return mAutomatic; }
    const std::string& GetResult() const { return mResult; }

protected:
    // What one verification traces and how it is judged.
    struct Plan {
        const char* loadKey;
        uint8_t eye;
        uint8_t frameType;
        uint8_t object;
        int32_t command;
        bool circumference;
        VerificationCheckList::VERIFICATION key;
    };

    NVerificationState(NTracerCycleStatus* status, NCycleMachine* machine, const NUtils::NWClassID& texts,
                       bool automatic);

    // The slope figures of an axis verification on the console.
    static void PrintSlopes(uint8_t verdict);

    // The whole verification; the run's verdict is handed to report before judging,
    // for what a state writes to the console.
    void Verify(const Plan& plan, void (*report)(uint8_t verdict));

private:
    bool mAutomatic;
    std::string mResult;
};

} // namespace NTracerCycleStates
