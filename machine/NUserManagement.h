#pragma once

#include "machine/NLoginTimer.h"
#include "params/NSetupAddress.h"
#include "params/NStringParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIListParam.h"
#include "params/NUIStringParam.h"
#include "utils/NObservable.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class NParam;

// The user levels Base (0), Tech (1) and Admin (2), the login dialog's values and the
// two access codes. It is the one owner of the current level: the HMI's input path
// asks IsLevelAllowed / MayChange before it applies any operator input. A login falls
// back to Base five minutes after it was accepted.
//
// The codes are kept only as salted slow hashes (libsodium's crypto_pwhash) in
// "password.xml" under "TechPassE" and "AdminPassE"; no code in clear is logged,
// shown, stored or kept after a check. A file written in the older shifted form is
// still read and holds hashes from its next save on. Wrong codes are slowed down:
// after each refused code the next attempt is refused unchecked for a growing time.
class NUserManagement : public NObservable, public NObserver, public NUtils::NWLanguage {
public:
    enum LEVEL : int { BASE = 0, TECH = 1, ADMIN = 2 };

    // What the build may set; the values here are as delivered.
    struct Settings {
        // The codes that apply while "password.xml" holds none.
        std::string mFactoryTechCode = "418273";
        std::string mFactoryAdminCode = "905516";
        // The constant of the older shifted form still found in stored files.
        int mLegacyShift = 17;
        // Cost of the hash; the interactive limits of libsodium.
        unsigned long long mOpsLimit = 2;
        size_t mMemLimit = 67108864;
    };

    static constexpr int64_t LOGIN_TIMEOUT_MS = 300000;
    // The pause after the first refused code; it doubles with every further one.
    static constexpr int64_t FIRST_RETRY_DELAY_MS = 1000;
    static constexpr int64_t MAX_RETRY_DELAY_MS = 60000;
    static constexpr const char* ADDRESS = "password.xml:/";
    static constexpr const char* VERIFY = "VERIFY";
    static constexpr const char* CLOSE = "CLOSE";

    // Takes effect for the instance built next.
    static void Configure(const Settings& settings);
    // Built on the first call, which loads "password.xml" (the setup folder must be set).
    static NUserManagement* GetInstance();
    // Drops the instance; the next GetInstance builds a new one. The system object
    // drops it at its end; its reset in NProcessState also configures the delivered
    // settings again.
    static void ResetInstance();
    // The instance if there is one, without building it: for whoever only lets go of
    // it, as a widget that watched the level does on its way out.
    static NUserManagement* Existing();

    ~NUserManagement() override;
    NUserManagement(const NUserManagement&) = delete;
    NUserManagement& operator=(const NUserManagement&) = delete;

    // The level in force now.
    int GetCurrentLevel() const { return mCurrentLevel.load(); }
    // Whether input that needs the given minimum level may be applied now.
    bool IsLevelAllowed(int minimumLevel) const;
    // How often IsLevelAllowed has said no: input refused for want of a level, by the
    // input path or by a page. Whoever presses a button the screen shows enabled can
    // tell from it whether the press was turned down for the level all the same.
    uint64_t CountLevelRefusals() const { return mLevelRefusals.load(); }
    // The same for one parameter: its UI minimum level, 0 for a plain parameter.
    bool MayChange(const NParam& param) const;

    // New access codes (the machine-setup state); an empty code is refused. The
    // hash is stored at the setup system's next save.
    void SetTechCode(const std::string& code);
    void SetAdminCode(const std::string& code);
    // Whether the code opens the level (Tech or Admin); constant time on the hash.
    bool CheckCode(int level, const std::string& code) const;

    // The login dialog: reacts to "VERIFY" in Command.
    void UpdateObserver(NObservable* source, void* hint) override;
    // The login timer's action: back to Base.
    void OnTimerElapsed();
    bool IsLoginTimerRunning() const { return mLoginTimer.IsRunning(); }

    NUIStringParam mUserManagement;
    NUIListParam mUserSelection;
    NUIStringParam mPassword;
    NUIButtonParam mOkBtn;
    NUIButtonParam mCancelBtn;
    NStringParam mCommand;
    NUIBoolParam mCheckResult;
    NUIStringParam mErrorMsg;
    NUIBoolParam mShowErrorMsg;
    NUIIntParam mUserLevel;
    NStringParam mAdminPassE;
    NStringParam mTechPassE;

private:
    static std::unique_ptr<NUserManagement> mInstance;

    struct Key {
        explicit Key() = default;
    };

public:
    NUserManagement(Key, const Settings& settings);

private:
    std::string Text(const char* key) const;
    std::string Hash(const std::string& code) const;
    // The stored text as a hash: a hash stays, the shifted form is decoded and hashed,
    // nothing at all gives the factory code's hash.
    void NormaliseStored(NStringParam& stored, const std::string& factoryCode);
    void SetCode(NStringParam& stored, const std::string& code);
    void Login();
    void SetLevel(int level);
    void Refuse(const char* key);

    Settings mSettings;
    NSetupAddress mAddress{ADDRESS};
    std::atomic<int> mCurrentLevel{BASE};
    mutable std::atomic<uint64_t> mLevelRefusals{0};
    // Serialises the level changes of the login handling and of the timer.
    mutable std::recursive_mutex mLevelLock;
    int mFailedAttempts = 0;
    int64_t mRetryAllowedAtMs = 0;
    // Last: its thread calls back into this object, so it goes first.
    NLoginTimer mLoginTimer{[this] { OnTimerElapsed(); }};
};
