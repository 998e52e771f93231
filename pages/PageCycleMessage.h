#pragma once

#include "Pages_types.h"
#include "params/NStringParam.h"
#include "params/NUIBoolParam.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"
#include "utils/NWorker.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class HmiCycleInterface;
class NCycleMessage;
class NCycleStateView;
class NUxBool;
class NUxCycleControl;
class NUxDouble;
class NUxImage;
class NUxInteger;
class NUxList;
class NUxString;

// The page "cyclemessage": the dialog through which the cycle asks the operator.
// It shows the shared message through a working copy that its widgets are bound to,
// takes the answer from "Response" back into the shared message, carries the cycle
// display, and has a thread that keeps the operator on this page while a question
// waits and brings him to the production page while a job is adjusted or finalised.
//
// An answer counts only while a question waits for one, and only when it names a
// button that the question offers; anything else is dropped and the question keeps
// waiting.
class PageCycleMessage final : public UxPage, public NObserver, public NUtils::NWLanguage, public NWorker::Owner {
public:
    static constexpr const char* PAGE_ID = "cyclemessage";
    static constexpr const char* PREFIX = "amqp://page_cyclemessage";
    static constexpr int NAVIGATION_MS = 100;
    static constexpr int SELECTION_SLOTS = 10;

    PageCycleMessage(NCycleMessage* message, HmiCycleInterface* cycleInterface);
    PageCycleMessage(const PageCycleMessage&) = delete;
    PageCycleMessage& operator=(const PageCycleMessage&) = delete;
    ~PageCycleMessage() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    UxCommand ConvertButton(const std::string& key);
    void ClearInput();

    // The page record as it is published.
    UxPage Record() const;
    const std::map<int, std::string>& GetScreenTable() const { return mScreens; }
    NCycleMessage& GetWorkingCopy() { return *mWorking; }
    NUxCycleControl& GetCycleControl() { return *mCycleControl; }

    NStringParam mResponse;
    NStringParam mImage;
    NUIBoolParam mYesButton;
    NUIBoolParam mNoButton;
    NUIBoolParam mOkButton;
    NUIBoolParam mCancelButton;

private:
    void Configure();
    void Answer();
    // The operator's text for the message's text field. The text of a secret prompt
    // (an access code) is held apart: the field's widget would send it back to the
    // UX server, and it is handed to the question once, then wiped.
    void TypeString(const std::string& text);
    static void StaticTypeString(PageCycleMessage* page, std::string text);
    void ShowMessage();
    // The answer's button, when the question on display offers it; null otherwise.
    const NUIBoolParam* OfferedButton(const std::string& key) const;
    void SetCurrentPage(const std::string& page);
    void Navigate();
    // Any thread: something a navigation pass looks at has changed.
    void LookAgain();
    void AttachWorker(NWorker*) override {}
    void RequestStopForJoin() override;
    // Once the navigation has ended: nothing observed calls the page any more.
    void StopObserving();

    NCycleMessage* mShared;
    std::unique_ptr<NCycleMessage> mWorking;
    std::string mSecretAnswer;
    HmiCycleInterface* mInterface;
    std::map<int, std::string> mScreens;
    NLogSource mLog{"PageCycleMessage"};

    std::unique_ptr<NUxString> mResponseWidget;
    std::unique_ptr<NUxImage> mImageWidget;
    std::unique_ptr<NUxString> mTextWidget;
    std::unique_ptr<NUxInteger> mIntWidget;
    std::unique_ptr<NUxDouble> mDoubleWidget;
    std::unique_ptr<NUxString> mStringWidget;
    std::unique_ptr<NUxList> mListWidget;
    std::unique_ptr<NUxBool> mButtonWidgets[4];
    std::unique_ptr<NUxCycleControl> mCycleControl;

    // A new message (cycle thread) and an answer (input thread) meet here.
    mutable std::recursive_mutex mLock;
    std::unique_ptr<NCycleStateView> mState;

    std::atomic<bool> mDisabled{false};
    std::mutex mStopLock;
    std::condition_variable mStopSignal;
    bool mStop = false;
    bool mLook = false;
    // The navigation thread.
    NWorker mWorker{*this, [this] { StopObserving(); }};
};
