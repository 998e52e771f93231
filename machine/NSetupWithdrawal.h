#pragma once

#include "params/NSetupAddress.h"
#include "params/NSetupSystem.h"

// The setup system keeps pointers to the parameters registered at an address; an
// owner that goes away first withdraws them, or the next save reads freed memory.
inline void WithdrawFromSetup(NSetupAddress& address)
{
    NSetupFile* file = NSetupSystem::GetFile(address.GetFileName());
    NSetupSystem::CleanUpGroup(file, NSetupSystem::GetGroup(file, &address), &address);
}
