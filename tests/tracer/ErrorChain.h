#pragma once

#include "utils/NWException.h"

#include <functional>
#include <string>
#include <vector>

namespace TracerTest {

inline std::string KeyOf(const NUtils::NWException& error)
{
    return error.GetMessage().GetKey();
}

// The keys of an error and of its first causes, outermost first.
inline std::vector<std::string> CauseChain(const NUtils::NWException& error)
{
    std::vector<std::string> keys{KeyOf(error)};
    for (const NUtils::NWException* cause = &error; !cause->GetCauses().empty();) {
        cause = &cause->GetCauses().front();
        keys.push_back(KeyOf(*cause));
    }
    return keys;
}

// The chain of what the action throws; empty when it throws nothing.
inline std::vector<std::string> ThrownChain(const std::function<void()>& action)
{
    try {
        action();
    } catch (const NUtils::NWException& error) {
        return CauseChain(error);
    }
    return {};
}

} // namespace TracerTest
