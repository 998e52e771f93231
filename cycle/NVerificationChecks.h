#pragma once

// The verification done flags of the cycle status, as the cycle's states use them:
// false means the verification is due. The machine's settings keep the flags (and
// their file); the program's assembly hands them to the status.
class NVerificationChecks {
public:
    enum VERIFICATION {
        FRAME_SIZE = 0,
        PATTERN_SIZE = 1,
        LENS_SIZE = 2,
        FRAME_AXIS_RIGHT = 3,
        FRAME_AXIS_LEFT = 4,
        PATTERN_AXIS = 5,
        // Groups for marking several at once.
        ALL = 6,
        FRAME_CHECKS = 7,
        LENS_CHECKS = 8,
        PATTERN_CHECKS = 9,
    };
    static constexpr int CHECK_COUNT = 6;

    NVerificationChecks() = default;
    NVerificationChecks(const NVerificationChecks&) = delete;
    NVerificationChecks& operator=(const NVerificationChecks&) = delete;
    virtual ~NVerificationChecks() = default;

    // One check, keys 0 to 5.
    virtual bool IsDone(int key) const = 0;
    // One check or a group (6 to 9).
    virtual void MarkVerification(int key, bool done) = 0;

    // The first due check in key order, or -1 when every check is done.
    int FirstDue() const
    {
        for (int key = 0; key < CHECK_COUNT; ++key) {
            if (!IsDone(key)) {
                return key;
            }
        }
        return -1;
    }
};
