/*
 * Turns the key presses of a scanner into published codes, on one thread that runs Execute. Each
 * pass searches for the device if none is known, opens it, and then stays in ReadCodes until a
 * stop, a forced restart or a changed device count. ReadCodes collects keys and calls Frame after
 * each read; Frame finds the limits of a code and passes it through Decode to Publish. Two flags
 * carry the state: mHasReader says that a device was found, mConfigured that it is open. Other
 * threads ask for a restart through mForceInit, which the reader thread clears once it has acted.
 */
#include "tracer/NBarcodeReader.h"

#include "tracer/NBarcodeReader_Language.h"
#include "tracer/TracerText.h"
#include "tracer/NEvdevInputEventSource.h"
#include "utils/NCommandRunner.h"
#include "utils/NLog.h"
#include "utils/NThread.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <iostream>
#include <linux/input-event-codes.h>
#include <sstream>

void NBarcodeReader_Language::DefineText()
{
    SetText("TITLE", "Barcode reader");
    SetText("REVISION", "Rev.");
    SetText("STX", "Start Of Barcode received");
    SetText("ETX", "End Of Barcode received");
    SetText("KEYBOARD_STR", "Keyboard string:");
    SetText("BARCODE_STR", "Barcode string:");
    SetText("BARCODE_FILTER", "Barcode filter:");
    SetText("HAS_READER", "Connected To Reader");
    SetText("COMMAND_FORCEINIT", "Force Init");
}

// IsScanner looks for this text between quotes, so it has to match the reported name letter for
// letter.
const char* const NBarcodeReader::SCANNER_NAME = "Keyence Keyence Scanner";

namespace {

constexpr const char* kDevicePrefix = "/dev/input/event";
constexpr int kLoopPauseMs = 1000;
constexpr int kSearchPauseSeconds = 30;
constexpr int kNoEventPauseMs = 100;
constexpr int64_t kRecountPeriodMs = 60000;

// The scanner frames a code with Ctrl+Shift+B ... Ctrl+Shift+C, or ends it with Enter.
constexpr uint16_t kStartSequence[] = {KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_B};
constexpr uint16_t kEndSequence[] = {KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_C};
constexpr uint16_t kEnter = KEY_ENTER;

const NUtils::NWClassID& ReaderClass()
{
    return TracerText::ClassOf<NBarcodeReader_Language>();
}

// The character of a digit or letter key; 0 for every other key.
char KeyCharacter(uint16_t code)
{
    // Linux key codes follow the rows of the keyboard, not the alphabet (KEY_1 is 2, KEY_0 is 11,
    // KEY_A is 30, KEY_B is 48), so the character can't be calculated from the code.
    static const struct {
        uint16_t mCode;
        char mCharacter;
    } kKeys[] = {
        {KEY_0, '0'}, {KEY_1, '1'}, {KEY_2, '2'}, {KEY_3, '3'}, {KEY_4, '4'}, {KEY_5, '5'}, {KEY_6, '6'},
        {KEY_7, '7'}, {KEY_8, '8'}, {KEY_9, '9'}, {KEY_A, 'A'}, {KEY_B, 'B'}, {KEY_C, 'C'}, {KEY_D, 'D'},
        {KEY_E, 'E'}, {KEY_F, 'F'}, {KEY_G, 'G'}, {KEY_H, 'H'}, {KEY_I, 'I'}, {KEY_J, 'J'}, {KEY_K, 'K'},
        {KEY_L, 'L'}, {KEY_M, 'M'}, {KEY_N, 'N'}, {KEY_O, 'O'}, {KEY_P, 'P'}, {KEY_Q, 'Q'}, {KEY_R, 'R'},
        {KEY_S, 'S'}, {KEY_T, 'T'}, {KEY_U, 'U'}, {KEY_V, 'V'}, {KEY_W, 'W'}, {KEY_X, 'X'}, {KEY_Y, 'Y'},
        {KEY_Z, 'Z'},
    };
    for (const auto& key : kKeys) {
        if (key.mCode == code) {
            return key.mCharacter;
        }
    }
    return 0;
}

// "eventN" with decimal digits only; -1 for any other name.
int EventNumber(const std::string& name)
{
    const std::string prefix = "event";
    // At least one and at most six characters may follow the prefix, which keeps the number below
    // within the range of an int.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 || name.size() > prefix.size() + 6) {
        return -1;
    }
    int number = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        // The cast matters: isdigit is undefined for a negative char.
        if (std::isdigit(static_cast<unsigned char>(name[i])) == 0) {
            return -1;
        }
        // For "event12" the number goes from 0 to 1 to 12.
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

void Say(const std::string& line)
{
    std::cout << line << std::endl;
}

} // namespace

// What the reader thread knows between its steps. It lives in Execute and is handed down by
// reference, so it needs no lock.
struct NBarcodeReader::ReaderState {
    int mDevice = 0;
    // The number of devices at the last completed search. A forced restart during the search pause
    // sets -1, which equals no real count, so the next search that finds devices reports them as
    // changed.
    int mLastCount = 0;
    bool mConfigured = false;
    std::vector<uint16_t> mKeys;
    // The tick in milliseconds after which CheckDeviceCount counts again.
    int64_t mRecountDeadline = 0;
    int64_t mConfiguredAt = 0;
};

NBarcodeReader::NCommandForceInit::NCommandForceInit(NBarcodeReader* reader)
    : NPartCommand(NUtils::NWStringID(&ReaderClass(), "COMMAND_FORCEINIT"), "BARCODE_READER"), mReader(reader)
{
    mExecuteWhenDone = true;
}

void NBarcodeReader::NCommandForceInit::ExecuteCommand()
{
    // Only leaves a request. The reader thread closes the device itself, so the source is not
    // closed under a read in progress.
    mReader->mForceInit.store(true);
}

NUtils::NWStringID NBarcodeReader::NCommandForceInit::GetDoError()
{
    return NUtils::NWStringID(&ReaderClass(), "ERR_UNABLE_TO_STOP");
}

NUtils::NWStringID NBarcodeReader::NCommandForceInit::GetTimeoutError()
{
    return NUtils::NWStringID(&ReaderClass(), "ERR_TIMEOUT_STOPPING");
}

NBarcodeReader::NBarcodeReader(std::shared_ptr<NInputEventSource> source)
    : NWLanguage(ReaderClass()),
      NPart("BARCODE_READER", NUtils::NWStringID(&ReaderClass(), "TITLE"), "A"),
      NThreadNew("BarcodeReaderThread"),
      mSource(source ? std::move(source) : std::make_shared<NEvdevInputEventSource>())
{
    mStartReceived.Init(false, "StartReceived");
    mEndReceived.Init(false, "EndReceived");
    mHasReader.Init(false, "HasReader");
    mHasReader.SetEnabled(false);
    mBarcode.Init("", "Barcode");
    mRepeatInterval.Init(0, 0, INT32_MAX, "RepeatInterval");

    const auto label = [](const char* key) { return NUtils::NWStringID(&ReaderClass(), key); };
    AddStatus(label("REVISION"), &mRevision);
    AddStatus(label("STX"), &mStartReceived);
    AddStatus(label("ETX"), &mEndReceived);
    AddStatus(label("BARCODE_STR"), &mBarcode);
    AddStatus(label("HAS_READER"), &mHasReader);
    // The part takes over the command; mForceInitCommand is just a pointer to it.
    mForceInitCommand = AddCommand(std::make_unique<NCommandForceInit>(this));
}

// mWorker is declared last and therefore destroyed first, while the members that the thread uses
// still exist.
NBarcodeReader::~NBarcodeReader() = default;

// Splits the output of ls at white space and keeps the names that EventNumber accepts, so other
// entries of the directory drop out. A listing that can't start gives an empty list, just as a
// machine without devices does.
std::vector<int> NBarcodeReader::ListEventDevices() const
{
    std::vector<int> devices;
    try {
        const NCommandResult listing = NCommandRunner::Get()->RunCollectingErrors({"ls", "/dev/input"});
        // Done before the test of mStarted, so that the errors of a listing that did not start are
        // noted too.
        NoteListingErrors(listing.mErrorOutput);
        if (!listing.mStarted) {
            return devices;
        }
        std::istringstream names(listing.mOutput);
        std::string name;
        while (names >> name) {
            const int number = EventNumber(name);
            if (number >= 0) {
                devices.push_back(number);
            }
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
    }
    // ls sorts names as text, with event10 before event2; this puts the numbers in order.
    std::sort(devices.begin(), devices.end());
    return devices;
}

void NBarcodeReader::NoteListingErrors(const std::string& errors) const
{
    if (const std::optional<std::string> text = mListingErrors.Take(errors)) {
        // The text is passed as an argument and not as the format, so a percent sign in it does no
        // harm.
        NLog::Log(&mReaderLog, NLog::LOG_BLOCKLESS, NLog::LOG_LEVEL_6, "Listing of the input devices failed: %s",
                  NLog::GetCStyleSafeString(*text).c_str());
    }
}

int NBarcodeReader::GetNumEvents() const
{
    return static_cast<int>(ListEventDevices().size());
}

bool NBarcodeReader::IsScanner(int device) const
{
    // With -a, udevadm also prints the attributes of the parent devices, as ATTRS{...}; the name
    // belongs to the parent of the event node.
    const NCommandResult probe =
        NCommandRunner::Get()->Run({"udevadm", "info", "-a", kDevicePrefix + std::to_string(device)});
    if (!probe.mStarted) {
        return false;
    }
    const std::string attribute = std::string("ATTRS{name}==\"") + SCANNER_NAME + "\"";
    return probe.mOutput.find(attribute) != std::string::npos;
}

// Probes the devices in ascending order and stops at the first scanner. Without one it waits up to
// 30 seconds, in steps of one second so that a stop or a forced restart gets through quickly.
void NBarcodeReader::Search(ReaderState& state)
{
    NLog::Log(&mReaderLog, NLog::LOG_BLOCKLESS, NLog::LOG_LEVEL_6, "Checking for barcode Reader");
    // Probing the devices that exist, not 0 to n-1: the numbers have gaps once a
    // device has been unplugged.
    const std::vector<int> devices = ListEventDevices();
    const int count = static_cast<int>(devices.size());
    // Returns without the long pause; the one-second pause in Execute then sets the pace.
    if (count == 0) {
        return;
    }
    // The console hears about the devices only when their number has changed, not at every
    // repeated search.
    const bool changed = count != state.mLastCount;
    if (changed) {
        Say("Num input devices changed " + std::to_string(count));
    }
    for (const int device : devices) {
        if (mHasReader.GetValue()) {
            break;
        }
        if (changed) {
            Say("Checking device # for validity " + std::to_string(device));
        }
        try {
            if (!IsScanner(device)) {
                continue;
            }
        } catch (const std::exception& error) {
            // A probe that throws costs only this device; the search goes on with the next one.
            std::cerr << error.what() << std::endl;
            continue;
        }
        Say("Found keyence scanner ");
        NLog::Log(&mReaderLog, NLog::LOG_BLOCKLESS, NLog::LOG_LEVEL_6, "Keyence Scanner is device %d", device);
        state.mDevice = device;
        mHasReader.SetValue(true);
    }
    if (mHasReader.GetValue()) {
        // CheckDeviceCount compares with this number. Without the update it could take the device
        // just found for a changed set and drop it.
        state.mLastCount = count;
        return;
    }
    for (int second = 0; second < kSearchPauseSeconds; ++second) {
        // The request is left standing here; Execute carries it out and clears it right after the
        // search.
        if (mForceInit.load()) {
            state.mLastCount = -1;
            return;
        }
        if (!SleepUnlessStopped(1000)) {
            return;
        }
    }
    state.mLastCount = count;
}

void NBarcodeReader::PrintCleanup() const
{
    Say("\n\nCleanup Previous Barcode ScannerDone\n\n");
}

// Closes the source and clears mConfigured together. mHasReader is left to the caller: cleared, it
// leads to a new search; still set, to another attempt at the same device. Execute also calls this
// when nothing was opened, so the source has to accept a Close then.
void NBarcodeReader::DropDevice(ReaderState& state)
{
    mSource->Close();
    state.mConfigured = false;
}

void NBarcodeReader::OpenDevice(ReaderState& state)
{
    const std::string path = kDevicePrefix + std::to_string(state.mDevice);
    Say("Opening device " + path);
    const NInputEventSource::OpenResult opened = mSource->Open(path);
    if (opened == NInputEventSource::OpenResult::OPENED) {
        state.mConfigured = true;
        return;
    }
    if (opened == NInputEventSource::OpenResult::OPEN_FAILED) {
        Say("Error Opening device");
        NLog::Log(&mReaderLog, NLog::LOG_BLOCKLESS, NLog::LOG_LEVEL_6, "Error opening BarcodeReader device");
    }
    Say("Grabbing device");
    NLog::Log(&mReaderLog, NLog::LOG_BLOCKLESS, NLog::LOG_LEVEL_6, "Error grabbiing device");
    // Every result but OPENED ends here. mHasReader stays set, so Execute tries the same device
    // again on its next pass, after the loop's pause.
    DropDevice(state);
}

void NBarcodeReader::Execute()
{
    ReaderState state;
    state.mKeys.reserve(KEY_BUFFER_SIZE);
    while (!mStop.load()) {
        // Paces the searches and the attempts to open; false means that the thread was asked to
        // stop.
        if (!SleepUnlessStopped(kLoopPauseMs)) {
            break;
        }
        if (!mHasReader.GetValue()) {
            Search(state);
        }
        // Placed between searching and opening: a scanner found in this same pass is given up
        // before it is opened, and the next pass searches again.
        if (mForceInit.load()) {
            if (mHasReader.GetValue()) {
                mHasReader.SetValue(false);
                DropDevice(state);
            }
            PrintCleanup();
            mForceInit.store(false);
        }
        if (mHasReader.GetValue() && !state.mConfigured) {
            OpenDevice(state);
        }
        if (state.mConfigured) {
            // Stays in there while the scanner works. After a lost device or a forced restart
            // mHasReader is false, so the next pass searches.
            ReadCodes(state);
        }
    }
    DropDevice(state);
}

void NBarcodeReader::ReadCodes(ReaderState& state)
{
    const int64_t now = NThread::GetTickMs();
    state.mRecountDeadline = now + kRecountPeriodMs;
    state.mConfiguredAt = now;
    mStartReceived.SetValue(false);
    mEndReceived.SetValue(false);
    NLog::Log(&mReaderLog, NLog::LOG_BLOCKLESS, NLog::LOG_LEVEL_6, "Configured barcode reader, awaiting input");
    // Keys from before the device was opened must not run into the first code.
    state.mKeys.clear();
    for (;;) {
        // Also catches the case where CheckDeviceCount has just dropped the device, so that the
        // closed source isn't read again.
        if (mStop.load() || !mHasReader.GetValue()) {
            return;
        }
        if (mForceInit.load()) {
            mHasReader.SetValue(false);
            DropDevice(state);
            PrintCleanup();
            mForceInit.store(false);
            return;
        }
        NInputEventSource::Event event;
        if (!mSource->Read(event, 0)) {
            SleepUnlessStopped(kNoEventPauseMs);
            // Silence after a start sequence counts as the end of the code, so a scan without its
            // end sequence is still published, by the Frame call of this same pass.
            if (mStartReceived.GetValue() && !mEndReceived.GetValue()) {
                Say("No end of message received, assuming barcode ended");
                mEndReceived.SetValue(true);
            }
            CheckDeviceCount(state);
        } else {
            // A full buffer is thrown away together with the framing state. This bounds the
            // memory, and the space reserved in Execute is never exceeded.
            if (state.mKeys.size() == KEY_BUFFER_SIZE) {
                mStartReceived.SetValue(false);
                mEndReceived.SetValue(false);
                state.mKeys.clear();
            }
            if (event.mType == NInputEventSource::TYPE_KEY) {
                // Releases are ignored; otherwise a key would enter the code twice.
                if (event.mValue == NInputEventSource::VALUE_PRESS) {
                    state.mKeys.push_back(event.mCode);
                }
            } else {
                // Events of other types lead to the recount as well, so a steady stream of input
                // can't put it off until the next silence.
                CheckDeviceCount(state);
            }
        }
        Frame(state);
    }
}

void NBarcodeReader::CheckDeviceCount(ReaderState& state)
{
    const int64_t now = NThread::GetTickMs();
    // ReadCodes calls this very often, while a count starts a process, so it is limited to once a
    // minute.
    if (now <= state.mRecountDeadline) {
        return;
    }
    state.mRecountDeadline = now + kRecountPeriodMs;
    // A different count, higher or lower, may mean that the scanner has gone or has a new number.
    // The device is dropped and searched for again, even if another device caused the change.
    if (GetNumEvents() == state.mLastCount) {
        return;
    }
    mHasReader.SetValue(false);
    state.mDevice = 0;
    DropDevice(state);
}

// Acts on the two flags. With both set, the code is complete; with only the start set, it waits
// for the end sequence; with none, it looks for a start sequence or a closing Enter. As it runs
// after every read, a sequence is noticed as soon as its last key arrives.
void NBarcodeReader::Frame(ReaderState& state)
{
    std::vector<uint16_t>& keys = state.mKeys;
    const auto endsWith = [&keys](const uint16_t (&sequence)[3]) {
        // The size test has to come first, as keys.end() - 3 is invalid for fewer than three keys.
        return keys.size() > 2 && std::equal(std::begin(sequence), std::end(sequence), keys.end() - 3);
    };
    const bool started = mStartReceived.GetValue();
    const bool ended = mEndReceived.GetValue();
    // Reached after a silence has ended the code, so there is no end sequence to cut off.
    if (started && ended) {
        Publish(state, Decode(state));
        return;
    }
    if (started) {
        if (!endsWith(kEndSequence)) {
            return;
        }
        mEndReceived.SetValue(true);
        Say("Found End Sequence");
        NLog::Log(&mReaderLog, NLog::LOG_BLOCKLESS, NLog::LOG_LEVEL_6, "Detected End sequence");
        // Removes Shift and C, but leaves the Ctrl: the keys 1, Ctrl, Shift, C become 1, Ctrl.
        // Decode skips Ctrl, so the code is "1". The C has to go, as it would decode to a letter.
        keys.resize(keys.size() - 2);
        Publish(state, Decode(state));
        return;
    }
    // Whatever came before the start sequence is discarded with it. The keys X, Ctrl, Shift, B
    // leave an empty buffer, and 1, 2, Ctrl, Shift, C after that give "12".
    const auto start = keys.size() > 2 ? std::search(keys.begin(), keys.end(), std::begin(kStartSequence),
                                                     std::end(kStartSequence))
                                       : keys.end();
    if (start != keys.end()) {
        mStartReceived.SetValue(true);
        Say("Found Start Sequence");
        NLog::Log(&mReaderLog, NLog::LOG_BLOCKLESS, NLog::LOG_LEVEL_6, "Detected start sequence");
        // The code begins after its start sequence: the sequence's letter key is no
        // part of it.
        keys.erase(keys.begin(), start + 3);
        return;
    }
    // Only without a start sequence does Enter end a code, and only with at least one key before
    // it. A lone Enter stays in the buffer and later decodes to nothing.
    if (keys.size() > 1 && !ended && keys.back() == kEnter) {
        mStartReceived.SetValue(true);
        mEndReceived.SetValue(true);
        NLog::Log(&mReaderLog, NLog::LOG_BLOCKLESS, NLog::LOG_LEVEL_6, "Detected Enter key use input buffer");
        keys.pop_back();
        Publish(state, Decode(state));
    }
}

// Keys without a character are skipped, and Shift has no effect: Shift, A, minus, 7 gives "A7".
// Characters beyond MAX_CODE_LENGTH are cut off.
std::string NBarcodeReader::Decode(const ReaderState& state) const
{
    std::string code;
    for (const uint16_t key : state.mKeys) {
        const char character = KeyCharacter(key);
        if (character != 0 && code.size() < MAX_CODE_LENGTH) {
            code.push_back(character);
        }
    }
    return code;
}

void NBarcodeReader::Publish(ReaderState& state, const std::string& code)
{
    // A repeated code doesn't alter the value, so it is announced explicitly. The interval is
    // widened to 64 bits before it is multiplied by 1000, since its upper limit, INT32_MAX, would
    // overflow an int.
    if (code != mBarcode.GetValue()) {
        mBarcode.SetValue(code);
    } else if (state.mConfiguredAt + static_cast<int64_t>(mRepeatInterval.GetValue()) * 1000 < NThread::GetTickMs()) {
        mBarcode.AnnounceChange(this);
    }
    NLog::Log(&mReaderLog, NLog::LOG_BLOCKLESS, NLog::LOG_LEVEL_6, "Received barcode %s", code.c_str());
    std::printf("Received Barcode = %s\n", code.c_str());
    std::fflush(stdout);
    // Flags and keys are reset together. With both flags left set, Frame would publish again on
    // its next call.
    mStartReceived.SetValue(false);
    mEndReceived.SetValue(false);
    state.mKeys.clear();
}
