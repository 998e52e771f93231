#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWClassID.h"
#include "utils/NWLanguage.h"
#include "utils/NWStringVar.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct TRACER_COMMAND;

// The base of the calibration and verification procedures: the operator dialogue in
// its four kinds (notice, instruction, diameter prompt, question), the texts of the
// state's own table with their variables, and the tracer commands the procedure waits
// for.
class NGuidedState : public NTracerCycleState, public NUtils::NWLanguage {
public:
    NGuidedState(NTracerCycleStatus* status, NCycleMachine* machine, const NUtils::NWClassID& texts);

protected:
    // The text of key in the current language, variables filled in.
    std::string Text(const char* key, const NUtils::NWStringVar& variables = NUtils::NWStringVar()) const;
    // One variable holding a number, shown with four decimals.
    static NUtils::NWStringVar Number(const char* name, double value);
    // Shown without buttons; nobody waits. The text also becomes the state info.
    void ShowNotice(const std::string& text);
    // Waits for OK.
    void ShowInstruction(const std::string& text);
    // The number field preset and shown; the answered number, or nothing on Cancel.
    std::optional<double> AskDiameter(const std::string& text, double preset);
    // True when the answer is Yes.
    bool AskYesNo(const std::string& text);
    // Queues the command on the tracer worker and waits until it has run to its end.
    // Once the exit is asked it runs none, and a run the exit stopped ends with it.
    std::shared_ptr<TRACER_COMMAND> RunTracerCommand(int32_t id, uint16_t controlWord = 0);
    // A short command that puts the board back (out of a mode the procedure entered):
    // run and waited for even once the exit is asked.
    void RunClosingCommand(int32_t id);
    // A calibration run the core ended with an error changed nothing: it is reported
    // as the trace's error for that code instead of "complete", and nothing is marked
    // done. A stop is left to the next message, which ends the procedure.
    void ThrowIfCalibrationFailed() const;

private:
    std::shared_ptr<TRACER_COMMAND> RunToItsEnd(int32_t id, uint16_t controlWord);
};
