#pragma once

#include "params/NBoolParam.h"
#include "params/NSetupAddress.h"
#include "utils/NWLanguage.h"

#include <map>
#include <memory>

// One saved "done" flag per verification of the measuring chain, kept in
// "verificationmap.xml". Calibrations and passed verifications set flags; the
// trace-count trigger and the start-up clear groups of them, after which the cycle
// runs the verifications that are not done, in key order.
class VerificationCheckList : public NUtils::NWLanguage {
public:
    enum VERIFICATION : int {
        FRAME_SIZE = 0,
        PATTERN_SIZE = 1,
        LENS_SIZE = 2,
        FRAME_AXIS_RIGHT = 3,
        FRAME_AXIS_LEFT = 4,
        PATTERN_AXIS = 5,
        ALL = 6,
        ALL_FRAME = 7,
        ALL_LENS = 8,
        ALL_PATTERN = 9,
    };
    static constexpr const char* ADDRESS = "verificationmap.xml:/";

    // Builds the six flags (all done) and loads them from "verificationmap.xml".
    VerificationCheckList();
    ~VerificationCheckList() override;
    VerificationCheckList(const VerificationCheckList&) = delete;
    VerificationCheckList& operator=(const VerificationCheckList&) = delete;

    // Sets the flags the value selects; a value above 9 selects nothing. Observers
    // hear only of flags that changed.
    void MarkVerification(VERIFICATION verification, bool done);
    // The cycle's mapping of the "VerificationType" item ids (1 All, 2 Frame & Lens,
    // 3 Frame & Pattern, 4 Frame) onto marks.
    void MarkByVerificationType(int typeId, bool done);
    // The first verification, in key order, that is not done; -1 when all are.
    int FirstDue() const;

    // Key order 0 to 5; the cycle walks it directly.
    std::map<int, std::unique_ptr<NBoolParam>> mVerifications;

private:
    NSetupAddress mAddress{ADDRESS};
};
