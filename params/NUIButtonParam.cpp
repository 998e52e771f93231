#include "params/NUIButtonParam.h"

#include <cstdio>

void NUIButtonParam::SetActionValue(std::string text)
{
    mActionValue = std::move(text);
    AnnounceChange();
}

std::string NUIButtonParam::GetActionValue() const
{
    return mActionValue.empty() ? mName : mActionValue;
}

void NUIButtonParam::Receive(const char* trace, std::string text)
{
    std::printf("%s %s\n", trace, text.c_str());
    std::fflush(stdout);
    mReceivedValue = std::move(text);
    if (!mReceivedValue.empty()) {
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
