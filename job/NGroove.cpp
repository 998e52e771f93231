/*
 * Sets up the width and depth of one eye's groove and their checks. Both start at 0.0, may reach
 * 1.25 and are hidden until the eye's observer finds the groove edge type.
 */
#include "job/NGroove.h"

#include "job/NGroove_Language.h"
#include "job/NJobText.h"

namespace NJob {

void NGroove_Language::DefineText()
{
    SetText("ERR_WIDTH_INVALID", "The groove width is invalid.");
    SetText("ERR_DEPTH_INVALID", "The groove depth is invalid.");
}

namespace {

constexpr unsigned int GROOVE_CHECK_FLAGS = 4;

} // namespace

NGroove::NGroove(NSetupGroup* eyeGroup) : NUtils::NWLanguage(NJobText<NGroove_Language>::ClassID()), mGroup("Groove")
{
    mGroup.AttachTo(eyeGroup);
    for (auto [param, name] : {std::pair{&Width, "Width"}, std::pair{&Depth, "Depth"}}) {
        param->Init(0.0, 0.0, 1.25, name);
        param->SetUILabel(name);
        param->SetVisible(false);
        mGroup.AddParam(param);
    }
    mChecks.SetLanguage(this);
    // Both entries carry the bit 4, so a mask without it skips them.
    mChecks.AddCheck(&Width, GROOVE_CHECK_FLAGS, "ERR_WIDTH_INVALID");
    mChecks.AddCheck(&Depth, GROOVE_CHECK_FLAGS, "ERR_DEPTH_INVALID");
}

} // namespace NJob
