/*
 * Turns texts written to a button into press announcements and keeps the action value it
 * publishes. Both ways in, the virtual setter and the static one, end in Receive and differ only
 * in the trace they print.
 */
#include "params/NUIButtonParam.h"

#include <cstdio>

void NUIButtonParam::SetActionValue(std::string text)
{
    {
        const auto hold = LockState();
        mActionValue = std::move(text);
    }
    AnnounceChange();
}

std::string NUIButtonParam::GetActionValue() const
{
    const auto hold = LockState();
    return mActionValue.empty() ? mName : mActionValue;
}

std::string NUIButtonParam::GetReceivedValue() const
{
    const auto hold = LockState();
    return mReceivedValue;
}

void NUIButtonParam::Receive(const char* trace, std::string text)
{
    std::printf("%s %s\n", trace, text.c_str());
    std::fflush(stdout);
    // Noted before the move below empties text. An empty text is stored without an announcement.
    const bool pressed = !text.empty();
    {
        const auto hold = LockState();
        mReceivedValue = std::move(text);
    }
    if (pressed) {
        AnnounceChange();
    }
}

void NUIButtonParam::SetValueAsString(std::string text, bool, void*, bool)
{
    Receive("NUIButtonParam::SetValueAsString", std::move(text));
}

void NUIButtonParam::StaticSetReceivedValue(NUIButtonParam* param, std::string text)
{
    param->Receive("NUIButtonParam::SetReceivedValue", std::move(text));
}
