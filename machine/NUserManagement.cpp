/*
 * Runs the operator login and holds the level that input is checked against. A command written by
 * the dialog reaches UpdateObserver, which starts Login; Login takes the code out of the dialog,
 * checks it against the stored hash and either raises the level and starts the timer or refuses
 * with a growing pause. The timer later calls OnTimerElapsed, which returns to Base under the same
 * lock as Login. The instance is built on demand under a separate lock, with the settings
 * configured before that moment.
 */
#include "machine/NUserManagement.h"

#include "machine/NSetupWithdrawal.h"
#include "machine/NUserManagement_Language.h"
#include "params/NParam.h"
#include "params/NSetupSystem.h"
#include "params/NUIParam.h"
#include "tracer/TracerText.h"
#include "utils/NProcessState.h"
#include "utils/NThread.h"
#include "utils/NWException.h"

#include <sodium.h>

#include <algorithm>
#include <iostream>
#include <vector>

void NUserManagement_Language::DefineText()
{
    SetText("CREDENTIALS_ACCEPTED", "Credentials Accepted");
    SetText("INVALID_CREDENTIALS", "Invalid Credentials");
    SetText("LOGIN_DELAYED", "Too many wrong codes: please wait a moment before the next try");
    SetText("EMPTY_CODE", "An access code cannot be empty");
    SetText("HASH_FAILED", "The access code could not be stored");
    SetText("CRYPTO_UNAVAILABLE", "The access-code library could not be started");
}

std::unique_ptr<NUserManagement> NUserManagement::mInstance;

namespace {

// Guards the instance pointer and the pending settings together. As a function-local static it is
// built at first use, so it does not depend on the order in which globals are initialised.
std::mutex& InstanceLock()
{
    static std::mutex lock;
    return lock;
}

NUserManagement::Settings& PendingSettings()
{
    static NUserManagement::Settings settings;
    return settings;
}

// The settings as delivered too: a test's cheap hashing is not the next one's.
const NProcessState::Registrar gUsersState(NProcessState::MACHINE, 0, "user management", [] {
    NUserManagement::ResetInstance();
    NUserManagement::Configure(NUserManagement::Settings());
});

bool IsHash(const std::string& stored)
{
    // Searching backwards from position 0 can match at the very start only, which makes this a
    // prefix test.
    return stored.rfind("$argon2", 0) == 0;
}

// A copy of a code that is wiped when it goes.
class Secret {
public:
    explicit Secret(std::string text) : mText(std::move(text)) {}
    ~Secret() { Wipe(mText); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    const std::string& Text() const { return mText; }
    // Zeroes the characters in place; the length stays, so that a setter given the
    // empty text afterwards still sees a change and tells its observers.
    static void Wipe(std::string& text)
    {
        if (!text.empty()) {
            sodium_memzero(&text[0], text.size());
        }
    }

private:
    std::string mText;
};

} // namespace

void NUserManagement::Configure(const Settings& settings)
{
    const std::lock_guard<std::mutex> hold(InstanceLock());
    PendingSettings() = settings;
}

NUserManagement* NUserManagement::GetInstance()
{
    const std::lock_guard<std::mutex> hold(InstanceLock());
    if (!mInstance) {
        // The constructor copies the settings, so a later Configure leaves a living instance as it
        // is. The private Key type keeps code outside the class from naming it, although
        // make_unique needs a public constructor.
        mInstance = std::make_unique<NUserManagement>(Key(), PendingSettings());
    }
    return mInstance.get();
}

void NUserManagement::ResetInstance()
{
    // It goes outside the lock: its login timer's last call may still reach an observer
    // of the level that asks for the instance.
    std::unique_ptr<NUserManagement> gone;
    {
        const std::lock_guard<std::mutex> hold(InstanceLock());
        gone = std::move(mInstance);
    }
}

NUserManagement* NUserManagement::Existing()
{
    const std::lock_guard<std::mutex> hold(InstanceLock());
    return mInstance.get();
}

NUserManagement::NUserManagement(Key, const Settings& settings)
    : NUtils::NWLanguage(TracerText::ClassOf<NUserManagement_Language>()), mSettings(settings)
{
    // A library that is already initialised answers 1, so only a negative result is a failure.
    if (sodium_init() < 0) {
        throw NUtils::NWException(this, "CRYPTO_UNAVAILABLE");
    }
    mUserManagement.Init("User Management", "UserManagement");
    mUserManagement.SetUILabel("User Management");
    mUserSelection.mName = "UserSelection";
    mUserSelection.SetUILabel("User Selection");
    mUserSelection.AddItem("Base", "", BASE);
    mUserSelection.AddItem("Tech", "", TECH);
    mUserSelection.AddItem("Admin", "", ADMIN);
    mPassword.Init("", "Password");
    mPassword.SetUILabel("Password");
    mOkBtn.mName = "OkBtn";
    mOkBtn.SetActionValue(VERIFY);
    mOkBtn.SetUILabel(VERIFY);
    mCancelBtn.mName = "CancelBtn";
    mCancelBtn.SetActionValue(CLOSE);
    mCancelBtn.SetUILabel(CLOSE);
    mCommand.Init("", "Command");
    mCommand.AddObserver(this);
    mCheckResult.Init(false, "CheckResult");
    mErrorMsg.Init("", "ErrorMsg");
    mShowErrorMsg.Init(false, "ShowErrorMsg");
    mUserLevel.Init(BASE, BASE, ADMIN, "UserLevel");
    mAdminPassE.Init("", "AdminPassE");
    mTechPassE.Init("", "TechPassE");

    NSetupSystem::Add(&mAddress, &mTechPassE);
    NSetupSystem::Add(&mAddress, &mAdminPassE);
    // The parameters must be registered before the load, and the normalising must follow it, since
    // it judges what the file delivered: a hash, the older form or nothing.
    NSetupSystem::Load(&mAddress);
    NormaliseStored(mTechPassE, mSettings.mFactoryTechCode);
    NormaliseStored(mAdminPassE, mSettings.mFactoryAdminCode);
}

NUserManagement::~NUserManagement()
{
    // The setup system was given pointers to members, so the withdrawal happens here, while those
    // members still exist.
    mCommand.RemoveObserver(this);
    WithdrawFromSetup(mAddress);
}

std::string NUserManagement::Text(const char* key) const
{
    return GetTranslatedText(key).ToString();
}

std::string NUserManagement::Hash(const std::string& code) const
{
    std::vector<char> hash(crypto_pwhash_STRBYTES);
    // Each call draws a new salt, so hashing the same code twice gives different texts. Two hashes
    // can therefore not be compared as strings; CheckCode lets the library verify instead. The
    // result is zero-terminated within the buffer, which is why it can be returned as a plain C
    // string.
    if (crypto_pwhash_str(hash.data(), code.data(), code.size(), mSettings.mOpsLimit, mSettings.mMemLimit) != 0) {
        throw NUtils::NWException(this, "HASH_FAILED");
    }
    return std::string(hash.data());
}

void NUserManagement::NormaliseStored(NStringParam& stored, const std::string& factoryCode)
{
    const std::string text = stored.GetValue();
    if (IsHash(text)) {
        return;
    }
    if (text.empty()) {
        stored.SetValue(Hash(factoryCode));
        return;
    }
    std::string decoded = text;
    for (char& character : decoded) {
        // Undoes the shift byte by byte: with a shift of 17 a stored 66 becomes 49, the digit 1.
        // Going through unsigned char keeps bytes above 127 positive before the subtraction.
        character = static_cast<char>(static_cast<unsigned char>(character) - mSettings.mLegacyShift);
    }
    const Secret plain(std::move(decoded));
    // The clear-reversible form must not outlive this start: the hash replaces it
    // in the file at the next save.
    stored.SetValue(Hash(plain.Text()));
}

void NUserManagement::SetCode(NStringParam& stored, const std::string& code)
{
    if (code.empty()) {
        throw NUtils::NWException(this, "EMPTY_CODE");
    }
    stored.SetValue(Hash(code));
}

void NUserManagement::SetTechCode(const std::string& code)
{
    SetCode(mTechPassE, code);
}

void NUserManagement::SetAdminCode(const std::string& code)
{
    SetCode(mAdminPassE, code);
}

// Checks a code without touching the failure count or the retry pause; those belong to Login. Base
// and unknown levels have no stored code and give false, as does a stored text that is not a hash.
bool NUserManagement::CheckCode(int level, const std::string& code) const
{
    if (code.empty()) {
        return false;
    }
    const NStringParam* stored = level == TECH ? &mTechPassE : level == ADMIN ? &mAdminPassE : nullptr;
    if (stored == nullptr) {
        return false;
    }
    const std::string hash = stored->GetValue();
    return IsHash(hash) && crypto_pwhash_str_verify(hash.c_str(), code.data(), code.size()) == 0;
}

bool NUserManagement::IsLevelAllowed(int minimumLevel) const
{
    // Input that needs Base or less passes without a look at the level and is not counted; the
    // counter moves on refusals alone.
    if (minimumLevel <= BASE || GetCurrentLevel() >= minimumLevel) {
        return true;
    }
    mLevelRefusals.fetch_add(1);
    return false;
}

bool NUserManagement::MayChange(const NParam& param) const
{
    const NUIParam* ui = NUIParam::FromParam(&param);
    return IsLevelAllowed(ui != nullptr ? ui->GetAccessLevel() : BASE);
}

void NUserManagement::UpdateObserver(NObservable* source, void* hint)
{
    // A change of anything but the command is passed on to this object's own observers, with the
    // hint unchanged.
    if (source != &mCommand) {
        mChanged = true;
        NotifyObservers(this, hint);
        return;
    }
    const std::string command = mCommand.GetValue();
    // Clearing the command below is itself a change that can lead back here; the empty text ends
    // that nested call.
    if (command.empty()) {
        return;
    }
    // Emptied again, so that the next press of the same button is a change too.
    mCommand.SetValue("");
    // Any other command, such as CLOSE, is cleared and has no further effect here.
    if (command == mOkBtn.GetActionValue()) {
        Login();
    }
}

void NUserManagement::Login()
{
    // Recursive, because the setters below notify observers while the lock is held, and one of
    // them may come back into a locking method on the same thread.
    const std::lock_guard<std::recursive_mutex> hold(mLevelLock);
    // The entered code leaves the dialog's parameter before anything else happens.
    const Secret code(mPassword.GetValue());
    Secret::Wipe(mPassword.mValue);
    mPassword.SetValue("");
    const int wanted = mUserSelection.GetId();
    // Going down to Base needs no code and is not held up by a running pause. The failure count
    // and the pause stay as they are, so choosing Base in between does not shorten the wait.
    if (wanted == BASE) {
        mLoginTimer.Cancel();
        SetLevel(BASE);
        mShowErrorMsg.SetValue(false);
        mErrorMsg.SetValue("");
        return;
    }
    // Tested before the hash is computed: during the pause even the right code is refused, and the
    // attempt neither counts as a failure nor lengthens the pause.
    if (NThread::GetTickMs() < mRetryAllowedAtMs) {
        Refuse("LOGIN_DELAYED");
        return;
    }
    if (!CheckCode(wanted, code.Text())) {
        ++mFailedAttempts;
        // The pause is 1000 ms after the first failure, 8000 after the fourth, and after the
        // seventh 64000 is cut to 60000. Limiting the doublings to 16 keeps the shift within 64
        // bits however many failures follow.
        const int doublings = std::min(mFailedAttempts - 1, 16);
        const int64_t delay = std::min<int64_t>(FIRST_RETRY_DELAY_MS << doublings, MAX_RETRY_DELAY_MS);
        mRetryAllowedAtMs = NThread::GetTickMs() + delay;
        Refuse("INVALID_CREDENTIALS");
        return;
    }
    mFailedAttempts = 0;
    mRetryAllowedAtMs = 0;
    SetLevel(wanted);
    // Restarted while the lock is held, so a timer call already waiting for the lock finds the
    // timer running and leaves the new level alone.
    mLoginTimer.Restart(LOGIN_TIMEOUT_MS);
    mCheckResult.SetValue(true);
    mShowErrorMsg.SetValue(true);
    mErrorMsg.SetValue(Text("CREDENTIALS_ACCEPTED"));
}

void NUserManagement::Refuse(const char* key)
{
    mShowErrorMsg.SetValue(true);
    mErrorMsg.SetValue(Text(key));
    mCheckResult.SetValue(false);
}

void NUserManagement::SetLevel(int level)
{
    // The atomic is stored before the parameter, so an observer told of the new level already gets
    // it from GetCurrentLevel.
    mCurrentLevel.store(level);
    mUserLevel.SetValue(level);
}

void NUserManagement::OnTimerElapsed()
{
    const std::lock_guard<std::recursive_mutex> hold(mLevelLock);
    // A login accepted while the timer fired has restarted it: that login stands.
    if (mLoginTimer.IsRunning()) {
        return;
    }
    std::cout << "Timer elapsed! Executed on a separate thread." << std::endl;
    // The dialog's selection falls back together with the level, so the list does not keep showing
    // the expired one.
    mUserSelection.GoToID(BASE);
    SetLevel(BASE);
}
