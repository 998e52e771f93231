#pragma once

#include "utils/NWException.h"

// Tells the cycle that the machine must be reset before it can work again. The
// part commands pass it on unwrapped.
class NMachineInitException : public NUtils::NWException {
public:
    // Carries the message, variables and causes of the reason.
    explicit NMachineInitException(const NUtils::NWException& reason) : NWException(reason) {}
    NMachineInitException(const NMachineInitException&) = default;
    NMachineInitException& operator=(const NMachineInitException&) = default;
    ~NMachineInitException() override = default;
};
