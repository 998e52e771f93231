/*
 * Keeps one stored flag per verification and answers which is the next to run. The constructor
 * creates the flags as done, registers them and loads the saved states. Marks arrive as a single
 * verification, a group value or a type id; Selects decides for each key whether a mark applies to
 * it. FirstDue then reads the same map in key order.
 */
#include "machine/VerificationCheckList.h"

#include "machine/VerificationCheckList_Language.h"
#include "machine/NSetupWithdrawal.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerText.h"

#include <string>
#include <utility>
#include <vector>

namespace {

bool Selects(int verification, int key)
{
    switch (verification) {
    case VerificationCheckList::ALL:
        return true;
    case VerificationCheckList::ALL_FRAME:
        return key == VerificationCheckList::FRAME_SIZE || key == VerificationCheckList::FRAME_AXIS_RIGHT ||
               key == VerificationCheckList::FRAME_AXIS_LEFT;
    case VerificationCheckList::ALL_LENS:
        return key == VerificationCheckList::LENS_SIZE;
    case VerificationCheckList::ALL_PATTERN:
        return key == VerificationCheckList::PATTERN_SIZE || key == VerificationCheckList::PATTERN_AXIS;
    default:
        // A value from 0 to 5 selects just its own key; an unknown value equals no key and so
        // selects nothing.
        return key == verification;
    }
}

} // namespace

VerificationCheckList::VerificationCheckList()
    : NUtils::NWLanguage(TracerText::ClassOf<VerificationCheckList_Language>())
{
    const std::vector<std::pair<int, const char*>> entries = {
        {FRAME_AXIS_RIGHT, "VerifyFrameAxisRDone"}, {FRAME_AXIS_LEFT, "VerifyFrameAxisLDone"},
        {FRAME_SIZE, "VerifyFrameSizeDone"},        {LENS_SIZE, "VerifyLensSizeDone"},
        {PATTERN_AXIS, "VerifyPatternAxisDone"},    {PATTERN_SIZE, "VerifyPatternSizeDone"},
    };
    for (const auto& [key, name] : entries) {
        auto flag = std::make_unique<NBoolParam>();
        flag->Init(true, name);
        mVerifications[key] = std::move(flag);
    }
    // The setup system receives raw pointers while the map keeps ownership, so an entry must not
    // be removed before the destructor withdraws the address.
    for (const auto& entry : mVerifications) {
        NSetupSystem::Add(&mAddress, entry.second.get());
    }
    NSetupSystem::Load(&mAddress);
}

VerificationCheckList::~VerificationCheckList()
{
    WithdrawFromSetup(mAddress);
}

void VerificationCheckList::MarkVerification(VERIFICATION verification, bool done)
{
    for (const auto& [key, flag] : mVerifications) {
        if (Selects(verification, key)) {
            flag->SetValue(done);
        }
    }
}

void VerificationCheckList::MarkByVerificationType(int typeId, bool done)
{
    switch (typeId) {
    case 1:
        MarkVerification(ALL, done);
        break;
    // Two marks build the combination: type 2 reaches keys 0, 3 and 4 through the frame group and
    // key 2 through the lens group. The pattern flags 1 and 5 keep their state.
    case 2:
        MarkVerification(ALL_FRAME, done);
        MarkVerification(ALL_LENS, done);
        break;
    case 3:
        MarkVerification(ALL_FRAME, done);
        MarkVerification(ALL_PATTERN, done);
        break;
    case 4:
        MarkVerification(ALL_FRAME, done);
        break;
    default:
        break;
    }
}

int VerificationCheckList::FirstDue() const
{
    for (const auto& [key, flag] : mVerifications) {
        // With flags 1 and 3 both cleared this returns 1, and 3 follows once flag 1 is set again.
        if (!flag->GetValue()) {
            return key;
        }
    }
    return -1;
}
