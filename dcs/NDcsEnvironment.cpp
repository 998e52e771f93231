#include "dcs/NDcsEnvironment.h"

#include "dcs/NDcsElement.h"

#include <cstdio>

std::string NDcsEnvironment::DebugText() const
{
    std::string text = " DCSEnvironment \n";
    text += "ConnectionType = " + std::to_string(mConnectionType) + "\n";
    text += "mINitType = " + std::to_string(mINitType) + "\n";
    text += "mRoleType = " + std::to_string(mRoleType) + "\n";
    text += "\n";
    return text;
}

void NDcsEnvironment::DebugPrint() const
{
    if (!NDcsElement::GetConsoleEcho()) {
        return;
    }
    // One write, so that lines of other threads do not end up in the middle.
    const std::string text = DebugText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
