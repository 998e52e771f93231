#pragma once

#include "utils/NWException.h"

#include <functional>
#include <string>

namespace ZandorTest {

// The key and text of the exception the action throws, or "(nothing thrown)": a test
// compares what was refused, and a call that went through reads as such in the failure.
inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const NUtils::NWException& error) {
        return error.ToString();
    }
    return "(nothing thrown)";
}

} // namespace ZandorTest
