/*
 * Keeps several text parameters equal by observing each one and copying a changed text to the
 * rest. The parameters are not owned and must outlive the link, whose destructor still calls them.
 */
#include "machine/NSerialNumberLink.h"

#include "params/NStringParam.h"

NSerialNumberLink::NSerialNumberLink(NStringParam* source, std::vector<NStringParam*> followers)
{
    mParams.push_back(source);
    for (NStringParam* follower : followers) {
        if (follower != nullptr) {
            mParams.push_back(follower);
        }
    }
    // Done before observing starts, so this first alignment does not call back into the link.
    Spread(source);
    for (NStringParam* param : mParams) {
        param->AddObserver(this);
    }
}

NSerialNumberLink::~NSerialNumberLink()
{
    for (NStringParam* param : mParams) {
        param->RemoveObserver(this);
    }
}

void NSerialNumberLink::UpdateObserver(NObservable* source, void* /*hint*/)
{
    for (const NStringParam* param : mParams) {
        if (param == source) {
            Spread(param);
            return;
        }
    }
}

void NSerialNumberLink::Spread(const NStringParam* from)
{
    // A follower set below may notify this link again; that nested call must not start another
    // spread.
    if (mSpreading) {
        return;
    }
    // Lowered again also when an observer of a follower throws.
    struct Raised {
        bool& flag;
        ~Raised() { flag = false; }
    } raised{mSpreading};
    mSpreading = true;
    const std::string text = from->GetValue();
    for (NStringParam* param : mParams) {
        if (param != from && param->GetValue() != text) {
            param->SetValue(text);
        }
    }
}
