#pragma once

#include "utils/NIoStream.h"
#include "utils/NObservable.h"
#include "utils/NSerializable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// A named, typed, observable value with a default, three state flags and an optional
// two-way link to a twin of the same class. Every setting, status value, job value and
// command of the program is one. Setters notify synchronously on the caller's thread
// with a null hint.
//
// The cycle, the broker's callback thread, the page threads and the setup writers set
// and read the same parameters. Every member function therefore copies the state in or
// out under the parameter's own lock, and holds it for nothing else: observers and the
// twin are called after it is released, so an observer may read or set the parameter it
// was told about. The flags and the link are atomic, as the job readers and rules set
// them one at a time from any thread while others read them under the lock. The other
// public fields are the owner's to set up before other threads see the parameter. A
// thread that must change several fields at once, or a flag together with what it is
// judged from, holds LockState() meanwhile, and notifies only after releasing it.
class NParam : public NObservable, public NUtils::NSerializable {
public:
    // The class of a parameter as the widget bindings, the setup parser and the
    // binary object form see it.
    enum TYPE_CODE : int32_t {
        BOOL_PARAM = 0,
        INT_PARAM = 1,
        DOUBLE_PARAM = 2,
        STRING_PARAM = 3,
        LIST_PARAM = 4,
        ANGLE_PARAM = 5,
        UI_BOOL_PARAM = 6,
        UI_INT_PARAM = 7,
        UI_DOUBLE_PARAM = 8,
        UI_STRING_PARAM = 9,
        UI_LIST_PARAM = 10,
        UI_ANGLE_PARAM = 11,
        UI_BUTTON_PARAM = 12,
    };

    NParam(int type, bool invalidWhenCleared);
    // A parameter is a member of its owner and is registered with groups and
    // observers by address: it is never copied, only assigned by value (see the
    // value classes).
    NParam(const NParam&) = delete;
    NParam& operator=(const NParam&) = delete;
    // Tells neither observers nor twin: twins live as long as each other.
    ~NParam() override;

    std::string GetName() const;
    int GetType() const { return mType; }
    bool IsEmpty() const;

    // The set flag, for the setup writers: raised by every setter, lowered once stored.
    bool IsSet() const;
    void SetSetFlag(bool raised);

    // What a settings file keeps of the parameter, taken in one step with lowering the
    // set flag: a setter that comes after it raises the flag again, so its value is
    // written by the next save and never lost.
    struct StoredForm {
        std::string text;
        bool valid;
        bool empty;
    };
    StoredForm TakeForSave();
    // The "valid" and "empty" attributes of a settings file applied as they are, the
    // valid flag then lowered for a parameter that is invalid when cleared and is empty.
    // True when the file's text is then to be applied as the value (valid, not empty).
    bool ApplyStoredFlags(bool valid, bool empty);

    // The state lock, recursive so that a holder may still call the getters. Nobody
    // notifies, sets a twin or takes another parameter's lock while holding it.
    std::unique_lock<std::recursive_mutex> LockState() const
    {
        return std::unique_lock<std::recursive_mutex>(mStateLock);
    }

    // Raises the empty flag, marks a typed parameter invalid and tells every observer;
    // the stored value stays, so numeric getters fall back to the default.
    void Clear();

    // With push, the twin takes this parameter's value and default, and its observers
    // hear of it even when the value was already equal.
    void EnableLink(bool enable, bool push);
    void UpdateLinkedValue() const;

    // Entry points of the HMI binding. They apply any text to any parameter: the user
    // level check belongs to the inbound path that calls them (NUIParam::GetAccessLevel).
    static void StaticSetValueAsString(NParam* param, std::string text);
    static void StaticSetDefaultValueAsString(NParam* param, std::string text);

    virtual bool IsValid() const = 0;
    virtual void SetValueAsString(std::string text, bool force, void* hint, bool notify) = 0;
    virtual void SetDefaultValueAsString(std::string text) = 0;
    virtual bool IsSetToDefault() const = 0;
    virtual void ResetToDefault() = 0;
    virtual std::string GetDefaultToString() const = 0;
    virtual std::string ToString() const = 0;
    virtual void UpdateFromLink() = 0;
    virtual void AutoEnableLink() = 0;

    // The binary object form: header (type code, valid, empty, invalid-when-cleared,
    // name), then the value part of the class. A failed read leaves the parameter as
    // it was; the bytes taken so far are consumed.
    void WriteObject(std::shared_ptr<NUtils::NOutputStream> stream) override;
    void ReadObject(std::shared_ptr<NUtils::NInputStream> stream) override;

    // Lowers the changed flag, nulls the stored hint and calls every observer now with
    // (this, hint), whether or not anything changed.
    void AnnounceChange(void* hint = nullptr);

    // The number readers of every text entry point: the longest valid prefix, 0 without
    // one, never an error. Integers saturate at the 32-bit limits rather than wrap.
    static int32_t TextToInt(const std::string& text);
    static double TextToDouble(const std::string& text);

    std::string mName = "(none)";
    // Raised by every setter, lowered by the setup writer once the parameter is stored.
    std::atomic<bool> mSet{false};
    std::atomic<bool> mEmpty{true};
    std::atomic<bool> mValid{true};
    int32_t mType;
    // The twin, not owned. The owner points both twins at each other, then enables.
    std::atomic<NParam*> mLink{nullptr};
    std::atomic<bool> mLinkEnabled{false};
    std::atomic<bool> mInvalidWhenCleared;

protected:
    struct Header {
        bool valid;
        bool empty;
        bool invalidWhenCleared;
        std::string name;
    };
    // Refuses an object of another class: its type code would make the bindings treat
    // this parameter as that class.
    Header ReadHeader(NUtils::NIoStream& stream) const;
    void ApplyHeader(const Header& header);
    // The header as it is now (taken under the lock), and its bytes.
    Header SnapshotHeader() const;
    void WriteHeader(NUtils::NIoStream& stream, const Header& header) const;
    // The twin while the link is in force, else null.
    NParam* EnabledLink() const;

    static void WriteInt32(NUtils::NIoStream& stream, int32_t value);
    static int32_t ReadInt32(NUtils::NIoStream& stream);
    static void WriteDouble(NUtils::NIoStream& stream, double value);
    static double ReadDouble(NUtils::NIoStream& stream);
    static void WriteFlag(NUtils::NIoStream& stream, bool value);
    static bool ReadFlag(NUtils::NIoStream& stream);

    // Sets both link-enabled flags to `equal`; when equal and this parameter holds a
    // value, the twin takes it and its observers are told.
    void ApplyAutoLink(bool equal);
    void PushToTwin();
    // Sets the link-enabled flags of this parameter and its twin, one lock at a time;
    // false when there is no twin.
    bool SetLinkEnabled(bool enable);

private:
    mutable std::recursive_mutex mStateLock;
};
