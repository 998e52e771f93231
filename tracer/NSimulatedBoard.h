#pragma once

#include "tracer/NBoardLink.h"
#include "tracer/NContourModel.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A deterministic stand-in for the controller board behind the byte seam. It checks
// every transfer against the command table, keeps what it was sent, models the
// motion states, and during a trace delivers the readings of a contour model. Its
// clock only moves with the transfers, so runs do not depend on the machine's speed.
class NSimulatedBoard : public NBoardLink {
public:
    struct SentCommand {
        uint8_t command;
        std::vector<uint8_t> data;
    };

    // A board error that ends a trace: `code` after `afterReadings` readings, on the
    // first `tries` tries of an eye (negative: every try).
    struct TraceError {
        uint8_t code = 0;
        int afterReadings = 0;
        int tries = -1;
    };

    NSimulatedBoard();

    // NBoardLink
    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return mOpen; }
    bool Write(const uint8_t* bytes, size_t length) override;
    EdgeWait WaitForEdge(uint32_t timeoutUs) override;
    int ReadEdgeEvents(int maxEvents) override;
    bool Read(const uint8_t* clockedOut, uint8_t* reply, size_t length) override;
    uint64_t GetTickMs() override { return mClockUs / 1000U; }
    void SleepSeconds(uint32_t seconds) override;

    // What the outline under the stylus is, per eye (the holder of lenses and
    // patterns counts as the right eye).
    void SetRightModel(const NContourModel& model) { mRight = model; }
    void SetLeftModel(const NContourModel& model) { mLeft = model; }
    void SetReadingsPerTurn(int readings) { mReadingsPerEye = readings; }
    void SetReadingsPerPoll(int readings) { mReadingsPerPoll = readings; }
    void SetIndexOffset(int32_t offset) { mIndexOffset = offset; }
    void SetTransferCounts(int32_t counts) { mTransferCounts = counts; }
    void SetFallout(int32_t theta, int32_t z) { mFalloutTheta = theta, mFalloutZ = z; }
    void SetTraceError(const TraceError& error) { mTraceError = error; }
    // Adds `sizeDelta` to readings 398 and on for the first `tries` tries of an eye.
    void SetStartGlitch(int32_t sizeDelta, int tries) { mGlitchDelta = sizeDelta, mGlitchTries = tries; }
    void SetGarbageReadings(bool garbage) { mGarbage = garbage; }
    // After this many readings the trace motion never ends and nothing more comes.
    void SetTraceHangsAfter(int readings) { mHangAfter = readings; }
    void SetRotationCounts(int32_t counts) { mRotationCounts = counts; }

    // Faults of the link itself.
    void SetOpenFails(bool fails) { mOpenFails = fails; }
    void SetInterruptDead(bool dead) { mInterruptDead = dead; }
    void SetWriteFails(bool fails) { mWriteFails = fails; }
    void InjectStaleEdges(int count) { mStaleEdges += count; }
    void SetErrorByte(uint8_t code) { mErrorByte = code; }
    void SetMotionState(uint8_t state) { mMotion = state; }
    void SetStopLeavesMotion(bool stays) { mStopIgnored = stays; }

    // Hand-operated parts.
    void SetLiveBevel(int32_t value) { mLiveBevel = value; }
    void SetBevelModeEndsItself(bool ends) { mBevelModeEnds = ends; }
    // The operator never moves the stylus on from the right eye.
    void SetBevelStaysOnRight(bool stays) { mBevelStaysOnRight = stays; }
    void SetEncoders(const std::array<int32_t, 4>& encoders) { mEncoders = encoders; }
    void SetSwitches(uint8_t switches) { mSwitches = switches; }
    void SetCycleDirectionPolls(int polls) { mDirectionPolls = polls; }

    // What was sent.
    const std::vector<SentCommand>& Commands() const { return mCommands; }
    std::vector<uint8_t> CommandBytes() const;
    size_t CountOf(uint8_t command) const;
    std::optional<std::vector<uint8_t>> LastData(uint8_t command) const;
    const std::vector<std::string>& Violations() const { return mViolations; }
    const std::array<uint8_t, 71>& ConstantsImage() const { return mConstantsImage; }
    // Setup bytes 0-80, the part of the record the board receives.
    const std::array<uint8_t, 81>& SetupImage() const { return mSetupImage; }
    const std::array<int32_t, 4>& Encoders() const { return mEncoders; }
    int TraceStarts() const { return mTraceStarts; }
    void ClearLog();

private:
    void Execute(uint8_t command, const uint8_t* data, size_t length);
    void PrepareReply(uint8_t command);
    void Reply(const void* bytes, size_t length);
    void StoreBlock(uint8_t command, const uint8_t* data, size_t length);
    void StartTrace(uint8_t position);
    void PollTrace();
    uint16_t StatusWord();
    MeasuredPoint NextReading();
    uint8_t CycleStatus(bool carriage);
    void Violation(const std::string& text);
    // A frame of 50 mm in both eyes until a test sets another.
    static const NContourModel& DefaultModel();

    bool mOpen = false;
    bool mOpenFails = false;
    bool mInterruptDead = false;
    bool mWriteFails = false;
    int mStaleEdges = 0;
    bool mReplyEdge = false;
    bool mReplyPending = false;
    uint8_t mReplyCommand = 0;
    std::vector<uint8_t> mReply;
    uint64_t mClockUs = 0;

    std::vector<SentCommand> mCommands;
    std::vector<std::string> mViolations;
    std::array<uint8_t, 71> mConstantsImage{};
    std::array<uint8_t, 81> mSetupImage{};

    uint8_t mMotion = 3;
    uint8_t mErrorByte = 0;
    int mMovingPolls = 0;
    bool mStopIgnored = false;

    NContourModel mRight;
    NContourModel mLeft;
    uint8_t mObjectAndType = 0;
    uint8_t mEyes = 0;
    bool mTracing = false;
    bool mHung = false;
    uint8_t mPosition = 0;
    int mTry[2] = {0, 0};
    int mTraceStarts = 0;
    int mGenerated = 0;
    int mWaiting = 0;
    int mAcquisitionPolls = 0;
    int mReadingsPerEye = 410;
    int mReadingsPerPoll = 25;
    int32_t mIndexOffset = 17;
    int32_t mTransferCounts = 7019;
    int32_t mFalloutTheta = 0;
    int32_t mFalloutZ = 0;
    TraceError mTraceError;
    int32_t mGlitchDelta = 0;
    int mGlitchTries = 0;
    bool mGarbage = false;
    uint32_t mGarbageSeed = 12345;
    int mHangAfter = -1;
    int mRotationPolls = -1;
    int32_t mRotationCounts = 32000;

    int32_t mLiveBevel = 0;
    bool mBevelActive = false;
    uint8_t mBevelEye = 0;
    uint8_t mBevelStep = 0;
    bool mBevelStaysOnRight = false;
    bool mBevelModeEnds = true;

    std::array<int32_t, 4> mEncoders{0, 0, 0, 0};
    uint8_t mSwitches = 0;

    struct CycleTest {
        bool running = false;
        uint32_t cycles = 0;
        uint8_t direction = 0;
        int polls = 0;
    };
    CycleTest mCarriageTest;
    CycleTest mThetaTest;
    int mDirectionPolls = 20;
};
