#pragma once

#include "cycle/NCycleCommand.h"

class NPartCommand;

// The tracer cycle's command record: it also carries the machine part command that
// the diagnostics run, set by the HMI before it posts command 12.
class NTracerCycleCommand : public NCycleCommand {
public:
    NTracerCycleCommand() = default;
    ~NTracerCycleCommand() override = default;

    // Not owned.
    NPartCommand* mPartCommandToRun = nullptr;
};
