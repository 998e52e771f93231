#pragma once

#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIListParam.h"
#include "params/NUIStringParam.h"
#include "utils/NImagePNG.h"
#include "utils/NLogSource.h"
#include "utils/NObservable.h"
#include "utils/NSerializable.h"

#include <atomic>
#include <map>
#include <string>

// The operator prompt of the cycle. A state fills one of its own and posts it; the
// cycle copies it into the one shared message that the message page observes, and
// the page writes the operator's answer back into the shared message.
//
// "state" is the hand-over between the cycle thread and the page's thread: each side
// writes the other's fields only at its own step of the exchange, and the step is
// published through an atomic beside the parameter, so that whoever sees a new state
// also sees the fields written before it.
class NCycleMessage : public NUtils::NSerializable, public NObservable {
public:
    enum TYPE { MSG_TYPE_SILENT = 0, MSG_TYPE_INPUT = 1, MSG_TYPE_ERROR = 4, MSG_TYPE_SHOW_SCREEN = 8 };
    enum BUTTONS {
        MSG_BUTTONS_NONE = 0,
        MSG_BUTTONS_OK = 1,
        MSG_BUTTONS_OK_CANCEL = 2,
        MSG_BUTTONS_YES_NO = 3,
        MSG_BUTTONS_YES_NO_CANCEL = 4,
    };
    enum RESPONSE { RES_NONE = 0, RES_OK = 1, RES_YES = 2, RES_NO = 3, RES_CANCEL = 4 };
    enum STATE { STATE_NEW = 0, STATE_POSTED = 1, STATE_ANSWERED = 2, STATE_ABORTED = 3 };

    NCycleMessage();
    NCycleMessage(const NCycleMessage&) = delete;
    NCycleMessage& operator=(const NCycleMessage&) = delete;
    ~NCycleMessage() override = default;

    // This message into target, whose "state" becomes 0. With copyList false the
    // target keeps its own list items and only takes their contents by position.
    void CopyTo(NCycleMessage* target, bool copyList) const;
    // The operator's answer (values, response, state) from an answered message.
    void CopyResponseFrom(NCycleMessage* answered);

    // Item 4 of the object form holds the length of the picture that follows, so that
    // the items behind the picture can be read back.
    void WriteObject(std::shared_ptr<NUtils::NOutputStream> stream) override;
    void ReadObject(std::shared_ptr<NUtils::NInputStream> stream) override;

    void SetState(int state);
    int GetState() const { return mHandOver.load(std::memory_order_acquire); }
    // The operator answered: only then do the response and the values hold a choice.
    bool IsAnswered() const { return GetState() == STATE_ANSWERED; }
    // A stop or an exit cut the question short: nobody answered, and the values are
    // only what the question offered.
    bool IsAborted() const { return GetState() == STATE_ABORTED; }
    // Ends this question unanswered, and the shared message it was posted through:
    // no response is left here for anyone to take as the operator's.
    void Abort(NCycleMessage& shared);
    // Posted and on display, and waiting for an answer: a prompt with buttons or a
    // screen change. A notice without buttons waits for nobody.
    bool IsAwaitingAnswer() const;
    // No buttons and not a screen change: nobody is asked anything.
    bool ExpectsNoAnswer() const;

    // The secret flag keeps the values of a prompt out of the log (an access code).
    void SetSecret(bool secret) { mSecret = secret; }
    bool IsSecret() const { return mSecret; }

    std::string TypeName(int type) const;
    std::string ButtonsName(int buttons) const;
    std::string ResponseName(int response) const;

    NUtils::NParamGroup mGroup{"message"};
    NLogSource mLogSource{"CycleMessage"};
    std::map<int, std::string> mTypeNames;
    std::map<int, std::string> mButtonNames;
    std::map<int, std::string> mResponseNames;

    NIntParam type;
    NIntParam buttons;
    NStringParam text;
    NUtils::NImagePNG mPicture;
    NIntParam responseId;
    NUIIntParam intValueA;
    NUIDoubleParam doubleValueA;
    NUIStringParam stringValueA;
    NUIListParam listValueA;
    NIntParam state;

private:
    static std::string NameIn(const std::map<int, std::string>& names, int value);
    void CopyListItemsTo(NUIListParam& target) const;

    std::atomic<int> mHandOver{STATE_NEW};
    // What the posted message waits for, published with the hand-over.
    std::atomic<bool> mAwaitsAnswer{false};
    bool mSecret = false;
};
