/*
 * Answers the controller board's byte protocol from memory. Write checks a command's length, logs
 * it and executes it; commands from 128 up also prepare a reply, which is announced by an edge and
 * fetched with Read. A trace advances by polling, not by time: command 155 counts down the
 * acquisition, 156 generates readings and settles the motion state, 255 tells how many wait and
 * 252 takes one. Wrong use of the protocol is collected as violations while the transfer still
 * goes on.
 */
#include "tracer/NSimulatedBoard.h"

#include "tracer/SPILink.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kTransferUs = 500;
constexpr uint64_t kEdgeUs = 10;
constexpr int kHomePolls = 2;
constexpr int kAcquisitionPolls = 2;
constexpr int kRotationPolls = 3;

struct BlockPlace {
    uint8_t command;
    bool setup;
    size_t offset;
};
// Where a block command's data lands in the constants image (false) or the setup image (true). An
// offset must lie inside its image, because StoreBlock subtracts it from the image size.
constexpr BlockPlace kBlocks[] = {{104, false, 0}, {107, false, 10}, {108, false, 22}, {109, false, 34},
                                  {110, false, 40}, {111, false, 52}, {113, false, 61}, {116, true, 0},
                                  {119, true, 5},   {120, true, 17},  {121, true, 29},  {122, true, 35},
                                  {123, true, 47},  {125, true, 54},  {126, true, 66},  {127, true, 78}};

// The fixed sizes match what PrepareReply builds: 16 is four 32-bit encoders, 12 is one reading,
// and 37 is eight 32-bit travels, a 32-bit cycle count and a direction byte.
size_t ExpectedReadLength(uint8_t command)
{
    switch (command) {
    case 128: return 16;
    case 252: return 12;
    case 160: case 172: return 37;
    default: return SPI_Cmds[command].ReadLength;
    }
}

// Copies rather than casts, since command data need not be aligned for an int32_t. The caller must
// have checked that four bytes are there.
int32_t Int32(const uint8_t* data)
{
    int32_t value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

bool IsFrameObject(uint8_t object)
{
    return object == OBJECT_FRAME || object == OBJECT_CALIB_DIAMETER || object == OBJECT_CALIB_PLATE;
}

} // namespace

NSimulatedBoard::NSimulatedBoard() : mRight(DefaultModel()), mLeft(DefaultModel())
{
}

const NContourModel& NSimulatedBoard::DefaultModel()
{
    // Sampling the circle costs more than all a start-up sends to the board, and
    // programs make a fresh board for each run.
    static const NContourModel model(NContourShape::Circle(50.0), OBJECT_FRAME);
    return model;
}

bool NSimulatedBoard::Open()
{
    mOpen = !mOpenFails;
    return mOpen;
}

void NSimulatedBoard::Close()
{
    mOpen = false;
}

void NSimulatedBoard::SleepSeconds(uint32_t seconds)
{
    mClockUs += static_cast<uint64_t>(seconds) * 1000000U;
}

void NSimulatedBoard::Violation(const std::string& text)
{
    mViolations.push_back(text);
}

bool NSimulatedBoard::Write(const uint8_t* bytes, size_t length)
{
    // Time passes even for a write that fails, so retries on a closed link still use up simulated
    // time.
    mClockUs += kTransferUs;
    if (!mOpen || mWriteFails || length == 0) {
        return false;
    }
    const uint8_t command = bytes[0];
    const size_t expected = 1U + SPI_Cmds[command].WriteLength;
    // A wrong length is only recorded; the command still runs, which is why Execute tests the
    // length before it reads any data.
    if (length != expected) {
        Violation("command " + std::to_string(command) + " written with " + std::to_string(length) +
                  " bytes instead of " + std::to_string(expected));
    }
    mCommands.push_back({command, std::vector<uint8_t>(bytes + 1, bytes + length)});
    // A new command drops a reply nobody fetched. This must precede Execute, which sets both flags
    // again for a read command.
    mReplyPending = false;
    mReplyEdge = false;
    Execute(command, bytes + 1, length - 1);
    return true;
}

NBoardLink::EdgeWait NSimulatedBoard::WaitForEdge(uint32_t timeoutUs)
{
    if (!mOpen) {
        return EdgeWait::FAILURE;
    }
    // The edge is reported here but not consumed: until ReadEdgeEvents takes it, every further
    // wait returns at once. A wait without an edge costs its whole time-out.
    if (mStaleEdges > 0 || mReplyEdge) {
        mClockUs += kEdgeUs;
        return EdgeWait::EVENT;
    }
    mClockUs += timeoutUs;
    return EdgeWait::TIMEOUT;
}

int NSimulatedBoard::ReadEdgeEvents(int maxEvents)
{
    int read = 0;
    // Stale edges go first. With two of them and a reply edge pending, a call for two events
    // leaves the reply's edge for the next call.
    while (read < maxEvents && mStaleEdges > 0) {
        --mStaleEdges;
        ++read;
    }
    if (read < maxEvents && mReplyEdge) {
        mReplyEdge = false;
        ++read;
    }
    return read;
}

bool NSimulatedBoard::Read(const uint8_t* clockedOut, uint8_t* reply, size_t length)
{
    (void)clockedOut;
    mClockUs += kTransferUs;
    if (!mOpen) {
        return false;
    }
    if (!mReplyPending) {
        Violation("read of " + std::to_string(length) + " bytes without a read command");
        return true;
    }
    // A flag still raised means the reply's edge was not taken by ReadEdgeEvents. With a dead
    // interrupt it was never raised, so that read records nothing here.
    if (mReplyEdge) {
        Violation("reply of command " + std::to_string(mReplyCommand) + " read before its interrupt");
    }
    const size_t expected = ExpectedReadLength(mReplyCommand);
    if (length != expected) {
        Violation("command " + std::to_string(mReplyCommand) + " read with " + std::to_string(length) +
                  " bytes instead of " + std::to_string(expected));
    }
    if (reply != nullptr) {
        std::memset(reply, 0, length);
        std::memcpy(reply, mReply.data(), std::min(length, mReply.size()));
    }
    mReplyPending = false;
    return true;
}

void NSimulatedBoard::Reply(const void* bytes, size_t length)
{
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    mReply.assign(begin, begin + length);
}

void NSimulatedBoard::StoreBlock(uint8_t command, const uint8_t* data, size_t length)
{
    for (const BlockPlace& place : kBlocks) {
        if (place.command != command) {
            continue;
        }
        uint8_t* image = place.setup ? mSetupImage.data() : mConstantsImage.data();
        const size_t size = place.setup ? mSetupImage.size() : mConstantsImage.size();
        // Data running past the image is cut: setup command 127 starts at byte 78 of 81 and keeps
        // at most 3 bytes. A command without a place in the table changes nothing.
        std::memcpy(image + place.offset, data, std::min(length, size - place.offset));
    }
}

// Position 0 is the right eye, any other the left. The tries are counted per eye over the board's
// whole life, so faults limited to the first tries stop applying once an eye is traced again.
void NSimulatedBoard::StartTrace(uint8_t position)
{
    mPosition = position;
    const int eye = position == 0 ? 0 : 1;
    ++mTry[eye];
    ++mTraceStarts;
    mTracing = true;
    mHung = false;
    mMotion = 1;
    mGenerated = 0;
    mWaiting = 0;
    mAcquisitionPolls = kAcquisitionPolls;
}

void NSimulatedBoard::PollTrace()
{
    // A homing move ends by polling: with a count of 2 the second status poll already reports
    // motion state 3.
    if (mMovingPolls > 0 && --mMovingPolls == 0) {
        mMotion = 3;
    }
    if (!mTracing || mHung || mAcquisitionPolls > 0) {
        return;
    }
    const int eye = mPosition == 0 ? 0 : 1;
    const bool errorApplies = mTraceError.code != 0 && (mTraceError.tries < 0 || mTry[eye] <= mTraceError.tries);
    // Tested before the hang and the normal end, so an error due at the same reading wins.
    // Readings not yet fetched are lost with it.
    if (errorApplies && mGenerated >= mTraceError.afterReadings) {
        mTracing = false;
        mWaiting = 0;
        mMotion = 3;
        mErrorByte = mTraceError.code;
        return;
    }
    // The motion state stays as it was, and readings generated earlier can still be fetched.
    if (mHangAfter >= 0 && mGenerated >= mHangAfter) {
        mHung = true;
        return;
    }
    // The motion ends only after the last reading is fetched. With 410 readings at 25 a poll,
    // sixteen polls give 400, the next gives 10, and a later poll that finds none waiting reports
    // state 3.
    if (mGenerated >= mReadingsPerEye) {
        if (mWaiting == 0) {
            mTracing = false;
            mMotion = 3;
        }
        return;
    }
    // The batch is trimmed to stop exactly at the error or hang mark: an error after 30 readings
    // at 25 a poll gives 25, then 5, and the following poll raises it.
    int batch = std::min(mReadingsPerPoll, mReadingsPerEye - mGenerated);
    if (errorApplies) {
        batch = std::min(batch, std::max(0, mTraceError.afterReadings - mGenerated));
    }
    if (mHangAfter >= 0) {
        batch = std::min(batch, std::max(0, mHangAfter - mGenerated));
    }
    mGenerated += batch;
    mWaiting += batch;
}

uint16_t NSimulatedBoard::StatusWord()
{
    PollTrace();
    // Motion state in the low four bits, error code in the high byte: state 3 with error 5 reads
    // 0x0503.
    return static_cast<uint16_t>((mMotion & 0x0F) | (mErrorByte << 8));
}

MeasuredPoint NSimulatedBoard::NextReading()
{
    // Index of the oldest waiting reading: with 25 generated and 25 waiting it is 0, and the next
    // call gets 1.
    const int n = mGenerated - mWaiting;
    --mWaiting;
    if (mGarbage) {
        // The seed starts from a fixed value and the unsigned arithmetic wraps, so the garbage is
        // the same in each run.
        mGarbageSeed = mGarbageSeed * 1103515245U + 12345U;
        const uint32_t a = mGarbageSeed;
        mGarbageSeed = mGarbageSeed * 1103515245U + 12345U;
        return MeasuredPoint{static_cast<int32_t>(a), static_cast<int32_t>(mGarbageSeed),
                             static_cast<int32_t>(a ^ mGarbageSeed)};
    }
    const uint8_t object = static_cast<uint8_t>(mObjectAndType >> 4);
    // Anything but a frame object traced for the left eye uses the left model and runs backwards,
    // whatever the position.
    const bool mirrored = !IsFrameObject(object) && mEyes == EYES_LEFT;
    const int eye = mPosition == 0 ? 0 : 1;
    NContourModel& model = (eye == 1 || mirrored) ? mLeft : mRight;
    model.SetObject(object);
    const int64_t raw = mirrored ? static_cast<int64_t>(mIndexOffset) - n + 700 : n + 300 - mIndexOffset;
    // The double remainder keeps negative values in 0 to 399: reading 0 with an index offset of
    // 400 gives -100, hence position 300.
    const int position = static_cast<int>(((raw % 400) + 400) % 400);
    MeasuredPoint reading = model.ReadingAt(position, n);
    if (n >= 398 && mTry[eye] <= mGlitchTries) {
        reading.Size += mGlitchDelta;
    }
    return reading;
}

// Each poll of a running test counts towards a reversal, and each reversal counts as one cycle.
// With 20 polls per direction, the twentieth flips direction 0 to 1 and returns 8. A stopped test
// keeps its direction.
uint8_t NSimulatedBoard::CycleStatus(bool carriage)
{
    CycleTest& test = carriage ? mCarriageTest : mThetaTest;
    if (test.running && ++test.polls >= mDirectionPolls) {
        test.polls = 0;
        test.direction ^= 1U;
        ++test.cycles;
    }
    return static_cast<uint8_t>(test.direction << 3);
}

void NSimulatedBoard::PrepareReply(uint8_t command)
{
    mReplyCommand = command;
    mReplyPending = true;
    mReplyEdge = !mInterruptDead;
    // Zeros of the expected length are the answer of read commands without a case below, and of
    // 252 when no reading waits.
    mReply.assign(ExpectedReadLength(command), 0);
    switch (command) {
    case 128: Reply(mEncoders.data(), 16); break;
    case 137: Reply(&mTransferCounts, 4); break;
    case 142: Reply(&mFalloutTheta, 4); break;
    case 153: Reply(&mFalloutZ, 4); break;
    // With the count at 2, the first poll answers 0 and the second 1; PollTrace generates nothing
    // until then.
    case 155: {
        uint8_t started = 0;
        if (mTracing && mAcquisitionPolls > 0) {
            --mAcquisitionPolls;
        }
        started = mTracing && mAcquisitionPolls == 0 ? 1 : 0;
        Reply(&started, 1);
        break;
    }
    case 156: {
        const uint16_t status = StatusWord();
        Reply(&status, 2);
        break;
    }
    case 169: case 181: {
        const uint8_t status = CycleStatus(command == 169);
        Reply(&status, 1);
        break;
    }
    case 160: case 172: {
        const CycleTest& test = command == 160 ? mCarriageTest : mThetaTest;
        uint8_t block[37] = {};
        const int32_t travel[8] = {1000, 1000 + static_cast<int32_t>(test.cycles % 7), 3, 6,
                                   -1000, -1000 - static_cast<int32_t>(test.cycles % 5), 2, 4};
        std::memcpy(block, travel, sizeof(travel));
        std::memcpy(block + 32, &test.cycles, 4);
        block[36] = static_cast<uint8_t>(test.direction != 0 ? 0x20 : 0x10);
        Reply(block, sizeof(block));
        break;
    }
    case 184: Reply(&mRotationCounts, 4); break;
    // After command 64 three polls answer 1 (turning) and later ones 2; before any rotation the
    // count is -1 and the answer 0.
    case 185: {
        uint8_t status = 0;
        if (mRotationPolls > 0) {
            --mRotationPolls;
            status = 1;
        } else if (mRotationPolls == 0) {
            status = 2;
        }
        Reply(&status, 1);
        break;
    }
    case 188: Reply(&mLiveBevel, 4); break;
    // Bit 7 is the eye, bit 5 the active mode, the low five bits the step: right after command 60
    // this reads 0x26.
    case 189: {
        const uint8_t status = static_cast<uint8_t>((mBevelEye << 7) | (mBevelActive ? 0x20 : 0) | (mBevelStep & 0x1F));
        Reply(&status, 1);
        break;
    }
    case 192: Reply(&mSwitches, 1); break;
    case 193: Reply(&mIndexOffset, 4); break;
    case 252: {
        if (mWaiting <= 0) {
            break;
        }
        const MeasuredPoint reading = NextReading();
        Reply(&reading, sizeof(reading));
        break;
    }
    case 255: {
        const uint16_t waiting = static_cast<uint16_t>(std::max(0, mWaiting));
        Reply(&waiting, 2);
        break;
    }
    default:
        break;
    }
}

void NSimulatedBoard::Execute(uint8_t command, const uint8_t* data, size_t length)
{
    if (command >= 128) {
        PrepareReply(command);
        return;
    }
    switch (command) {
    case 16: mEncoders[0] += 1003; break;
    case 17: mEncoders[0] -= 1003; break;
    case 21: if (length >= 4) { mEncoders[1] = Int32(data); } break;
    case 26: if (length >= 4) { mEncoders[2] = Int32(data); } break;
    case 27: if (length >= 4) { mEncoders[3] = Int32(data); } break;
    case 36: if (length >= 1) { StartTrace(data[0]); } break;
    case 37:
        mTracing = false;
        mWaiting = 0;
        // When the stop is ignored, the trace data still ends but the motion state stays, so a
        // caller waiting for state 3 does not get it from this command.
        if (!mStopIgnored) {
            mMotion = 3;
        }
        break;
    case 48:
        mTracing = false;
        mMotion = 2;
        mMovingPolls = kHomePolls;
        break;
    case 52: mCarriageTest.cycles = 0; break;
    case 53: mCarriageTest.running = true; break;
    case 54: mCarriageTest.running = false; break;
    case 56: mThetaTest.cycles = 0; break;
    case 57: mThetaTest.running = true; break;
    case 58: mThetaTest.running = false; break;
    case 60: mBevelActive = true, mBevelEye = 0, mBevelStep = 6; break;
    case 61: mBevelActive = false; break;
    // The first 62 moves from the right eye to the left at step 16; the second sets step 17 and
    // leaves the mode unless it is set to stay active.
    case 62:
        if (!mBevelActive) {
            break;
        }
        if (mBevelStaysOnRight) {
            break;
        }
        if (mBevelEye == 0) {
            mBevelEye = 1, mBevelStep = 16;
        } else {
            mBevelStep = 17;
            mBevelActive = !mBevelModeEnds;
        }
        break;
    case 64: mRotationPolls = kRotationPolls; break;
    case 66: if (length >= 1) { mObjectAndType = data[0]; } break;
    case 67: if (length >= 1) { mEyes = data[0]; } break;
    case 76: mErrorByte = 0; break;
    default:
        StoreBlock(command, data, length);
        break;
    }
}

std::vector<uint8_t> NSimulatedBoard::CommandBytes() const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(mCommands.size());
    for (const SentCommand& sent : mCommands) {
        bytes.push_back(sent.command);
    }
    return bytes;
}

size_t NSimulatedBoard::CountOf(uint8_t command) const
{
    return static_cast<size_t>(std::count_if(mCommands.begin(), mCommands.end(),
                                             [command](const SentCommand& sent) { return sent.command == command; }));
}

// Searches from the newest entry back; empty when the command was not sent since the log was last
// cleared.
std::optional<std::vector<uint8_t>> NSimulatedBoard::LastData(uint8_t command) const
{
    for (auto it = mCommands.rbegin(); it != mCommands.rend(); ++it) {
        if (it->command == command) {
            return it->data;
        }
    }
    return std::nullopt;
}

// Clears the records only: the images, the encoders, the try counts and a running trace stay.
void NSimulatedBoard::ClearLog()
{
    mCommands.clear();
    mViolations.clear();
}
