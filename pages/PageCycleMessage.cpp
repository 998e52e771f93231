/*
 * Shows the cycle's questions on a message page and carries the operator's answer back to the
 * cycle. ShowMessage copies the shared message into a working copy to which the input widgets are
 * bound; Answer checks the pressed button and writes the response and the inputs into the shared
 * message. UpdateObserver sorts the incoming notifications, and a worker running Navigate brings
 * the screen to the page that fits. mLock guards the working copy and the typed secret, while
 * mStopLock guards the flags that wake or end the worker.
 */
#include "pages/PageCycleMessage.h"
#include "pages/PageCyclePreferences.h"

#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycle.h"
#include "cycle/NTracerCycleStatus.h"
#include "hmi/HmiCycleInterface.h"
#include "hmi/HmiToParamBroker.h"
#include "hmi/NCycleStateView.h"
#include "hmi/NUxBool.h"
#include "hmi/NUxCycleControl.h"
#include "hmi/NUxDouble.h"
#include "hmi/NUxField.h"
#include "hmi/NUxImage.h"
#include "hmi/NUxInteger.h"
#include "hmi/NUxList.h"
#include "hmi/NUxString.h"
#include "pages/PageCycleMessage_Language.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"

#include <cstdio>
#include <exception>
#include <vector>

// These keys are also the texts the buttons send as answers, so they have to match ANSWERS and the
// comparisons in ConvertButton and OfferedButton.
void PageCycleMessage_Language::DefineText()
{
    SetText("YES", "Yes");
    SetText("NO", "No");
    SetText("CANCEL", "Cancel");
    SetText("OK", "Ok");
}

namespace {

struct AnswerKey {
    const char* mKey;
    int mResponse;
};

// Answer compares the received text with these keys. A button whose key was missing here would be
// answered with RES_NONE.
constexpr AnswerKey ANSWERS[] = {{"YES", NCycleMessage::RES_YES},
                                 {"NO", NCycleMessage::RES_NO},
                                 {"OK", NCycleMessage::RES_OK},
                                 {"CANCEL", NCycleMessage::RES_CANCEL}};

} // namespace

// The message may be null, in which case no question is ever shown. The cycle interface and its
// cycle are used without a test and must exist.
PageCycleMessage::PageCycleMessage(NCycleMessage* message, HmiCycleInterface* cycleInterface)
    : NUtils::NWLanguage(TracerText::ClassOf<PageCycleMessage_Language>()), mShared(message),
      mWorking(std::make_unique<NCycleMessage>()), mInterface(cycleInterface)
{
    if (mShared != nullptr) {
        mShared->AddObserver(this);
    }
    mInterface->mCurrentPageParam.AddObserver(this);
    mState = std::make_unique<NCycleStateView>(mInterface->GetCycle()->GetTracerStatus().CycleState);
    // After the view: by the time the navigation looks, the view holds the new state.
    mInterface->GetCycle()->GetTracerStatus().CycleState.AddObserver(this);

    // The cycle interface names two screens differently from the pages that show them.
    for (const auto& [page, screen] : mInterface->GetScreenTable()) {
        // The table is turned round: mScreens goes from screen number to page id, because
        // ShowMessage is given a number. A "job" entry with number 3 would be stored as 3 to
        // "production". If two pages share a number, the later one stays.
        if (page == "job") {
            mScreens[screen] = "production";
        } else if (page == "cyclePreferences") {
            mScreens[screen] = PageCyclePreferences::ID;
        } else {
            mScreens[screen] = page;
        }
    }
    Configure();
    ClearInput();
    // Started last, because Navigate reads mState, mShared and mInterface as soon as it runs.
    mWorker.Start([this] { Navigate(); });
}

PageCycleMessage::~PageCycleMessage() = default;

// Only asks the worker to end and does not wait for it. The flag is set under the lock the worker
// waits with; otherwise the change could fall between its test of the flag and its going to sleep,
// and the signal would be lost.
void PageCycleMessage::RequestStopForJoin()
{
    {
        const std::lock_guard<std::mutex> hold(mStopLock);
        mStop = true;
    }
    mStopSignal.notify_all();
}

// Undoes the registrations made in the constructor and in Configure; a new AddObserver call there
// needs its counterpart here.
void PageCycleMessage::StopObserving()
{
    mInterface->mCurrentPageParam.RemoveObserver(this);
    mInterface->GetCycle()->GetTracerStatus().CycleState.RemoveObserver(this);
    if (mShared != nullptr) {
        mShared->RemoveObserver(this);
    }
    mResponse.RemoveObserver(this);
}

// Builds the page record once, with all inputs and buttons hidden. Later messages change the bound
// parameters and do not rebuild the record, so the order here is parameters first, then widgets,
// then their records.
void PageCycleMessage::Configure()
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    __set_id(PAGE_ID);
    UxPageMessage body;

    NUIListParam& list = mWorking->listValueA;
    // Adds blank items until the list has SELECTION_SLOTS of them, before the list widget is made.
    // Each takes the current count as its last argument, so an empty list is numbered 0, 1, 2 and
    // so on.
    while (list.GetItemCount() < SELECTION_SLOTS) {
        list.AddItem("", "", list.GetItemCount());
    }
    mResponse.Init("", "Response");
    mImage.Init("", "Image");

    mResponseWidget = std::make_unique<NUxString>(&mResponse, PREFIX, NUxInput::Offered());
    // After the widget: it sends the answer before the page empties it again, so
    // that the UX server hears of the emptying too.
    mResponse.AddObserver(this);
    mImageWidget = std::make_unique<NUxImage>(&mImage, PREFIX);
    mTextWidget = std::make_unique<NUxString>(&mWorking->text, PREFIX, NUxInput::OutputOnly());
    mIntWidget = std::make_unique<NUxInteger>(&mWorking->intValueA, PREFIX, NUxInput::Offered());
    mDoubleWidget = std::make_unique<NUxDouble>(&mWorking->doubleValueA, PREFIX, NUxInput::Offered());
    // Registered ahead of the text field's widget, so that the broker calls the page.
    NCycleMessage* working = mWorking.get();
    // The watch and the widgets keep pointers into the working message. That object therefore has
    // to stay the same for the life of the page, which is why ShowMessage copies into it and does
    // not replace it.
    HmiToParamBroker::GetInstance()->WatchForEvent(
        NUxField::WidgetId(PREFIX, working->stringValueA) + NUxField::VALUE, this, &PageCycleMessage::StaticTypeString,
        NUxInput::Offered(), &working->stringValueA, [working] { return working->stringValueA.GetValue(); });
    mStringWidget = std::make_unique<NUxString>(&mWorking->stringValueA, PREFIX, NUxInput::Offered());
    mListWidget = std::make_unique<NUxList>(&mWorking->listValueA, PREFIX, NUxInput::Offered());

    mYesButton.Init(false, "YesButton");
    mNoButton.Init(false, "NoButton");
    mOkButton.Init(false, "OkButton");
    mCancelButton.Init(false, "CancelButton");
    body.__set_buttonYes(ConvertButton("YES"));
    body.__set_buttonNo(ConvertButton("NO"));
    body.__set_buttonOk(ConvertButton("OK"));
    body.__set_buttonCancel(ConvertButton("CANCEL"));

    // The records are local copies: blanking the label and hiding the field here shapes the page
    // as first published and leaves the parameters alone.
    UxDataDouble doubleInput = mDoubleWidget->Record();
    doubleInput.label.value = "";
    doubleInput.visible.value = false;
    UxDataInt intInput = mIntWidget->Record();
    intInput.label.value = "";
    intInput.visible.value = false;
    UxDataString stringInput = mStringWidget->Record();
    stringInput.label.value = "";
    stringInput.visible.value = false;
    UxDataSelection selection = mListWidget->Record();
    selection.label.value = "";
    selection.visible.value = false;
    body.__set_doubleInput(doubleInput);
    body.__set_intergerInput(intInput);
    body.__set_stringInput(stringInput);
    body.__set_selectionInput(selection);
    body.__set_image(mImageWidget->Record());
    body.__set_text(mTextWidget->Record().currentValue);

    // The control's command address is built from the cycle interface's prefix, not from this
    // page's, so its commands do not pass through mResponse and Answer.
    mCycleControl = std::make_unique<NUxCycleControl>(std::string(PREFIX) + "_cyclecontrol",
                                                      std::string(HmiCycleInterface::PREFIX) + "_Command_Value",
                                                      &mInterface->GetCycle()->GetTracerStatus());
    body.__set_cycleControl(mCycleControl->Record());
    __set_pageMessage(body);
}

// Makes a button that sets mResponse to its own key: pressing the one made for "YES" sends "YES",
// which Answer then receives. The label is the translated text, but the key that is sent stays the
// same in every language.
UxCommand PageCycleMessage::ConvertButton(const std::string& key)
{
    UxCommand command;
    command.__set_label(NUxField::String(GetTranslatedText(key.c_str()).ToString()));
    command.__set_commandType(UxCommandType::SET_VALUE);
    command.__set_valueData(NUxField::String(key));
    command.__set_visible(NUxField::Bool(false));
    NUIBoolParam* button = key == "YES"      ? &mYesButton
                           : key == "NO"     ? &mNoButton
                           : key == "OK"     ? &mOkButton
                           : key == "CANCEL" ? &mCancelButton
                                             : nullptr;
    if (button != nullptr) {
        // Each button has a fixed slot for its visibility widget: YES 0, NO 1, OK 2, CANCEL 3. The
        // slot keeps the widget alive after this method returns.
        const size_t slot = button == &mYesButton ? 0 : button == &mNoButton ? 1 : button == &mOkButton ? 2 : 3;
        mButtonWidgets[slot] = std::make_unique<NUxBool>(button, PREFIX, NUxInput::OutputOnly());
        // The button starts hidden but carries the address of the parameter's visibility, which
        // ties it to the SetVisible calls in ShowMessage and ClearInput. A key without a parameter
        // would have no such address and stay hidden.
        command.__set_visible(NUxField::Bool(false, mButtonWidgets[slot]->Record().visible.value_URI));
    }
    command.__set_value_URI(NUxField::WidgetId(PREFIX, mResponse) + NUxField::VALUE);
    return command;
}

// Returns a copy taken under the lock, so the caller can use it without holding anything.
UxPage PageCycleMessage::Record() const
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    return *this;
}

namespace {

// Overwrites a typed code before its memory is let go.
void WipeText(std::string& text)
{
    // Written through a volatile pointer because ordinary writes to memory that is not read again
    // may be optimised away. clear() alone would reset the length and could leave the characters
    // in the buffer.
    volatile char* bytes = text.empty() ? nullptr : &text[0];
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[i] = '\0';
    }
    text.clear();
}

} // namespace

void PageCycleMessage::TypeString(const std::string& text)
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    // A secret must not go into stringValueA, because a widget is bound to that parameter. It is
    // held in mSecretAnswer until Answer passes it on or ClearInput wipes it. The old text is
    // wiped first, since an assignment may release its buffer with the characters still in it.
    if (mWorking->IsSecret()) {
        WipeText(mSecretAnswer);
        mSecretAnswer = text;
        return;
    }
    mWorking->stringValueA.SetValue(text);
}

// Entry point for the broker's watch on the text field. The text arrives by value, so this copy is
// wiped as well once TypeString has taken what it needs.
void PageCycleMessage::StaticTypeString(PageCycleMessage* page, std::string text)
{
    page->TypeString(text);
    WipeText(text);
}

// Brings the page back to showing no question. It runs at start-up, before a new message is copied
// in and after an answer has been handed over. The numeric, text and list inputs are only hidden
// and keep their values; the secret is really erased.
void PageCycleMessage::ClearInput()
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    WipeText(mSecretAnswer);
    NCycleMessage& working = *mWorking;
    working.intValueA.SetVisible(false);
    working.doubleValueA.SetVisible(false);
    working.stringValueA.SetVisible(false);
    working.listValueA.SetVisible(false);
    working.text.SetValue("");
    std::vector<unsigned char> none;
    working.mPicture.Set(none);
    for (NUIBoolParam* button : {&mYesButton, &mNoButton, &mOkButton, &mCancelButton}) {
        button->SetVisible(false);
    }
}

// Runs on whichever thread changed the source. An answer or a message is dealt with right here,
// while a change of page or cycle state only wakes the worker.
void PageCycleMessage::UpdateObserver(NObservable* source, void*)
{
    if (source == &mResponse) {
        Answer();
    } else if (mShared != nullptr && source == mShared) {
        ShowMessage();
        LookAgain();
    } else if (source == &mInterface->mCurrentPageParam || source == &mInterface->GetCycle()->GetTracerStatus().CycleState) {
        LookAgain();
    }
}

// mLook is a flag and not a count: several changes before the worker gets to it lead to one pass,
// which reads the values as they are then.
void PageCycleMessage::LookAgain()
{
    {
        const std::lock_guard<std::mutex> hold(mStopLock);
        mLook = true;
    }
    mStopSignal.notify_all();
}

// Gives null both for an unknown key and for a button that is hidden now, so one test in Answer
// covers both. During an OK and CANCEL question, "YES" gives null.
const NUIBoolParam* PageCycleMessage::OfferedButton(const std::string& key) const
{
    const NUIBoolParam* button = key == "YES"      ? &mYesButton
                                 : key == "NO"     ? &mNoButton
                                 : key == "OK"     ? &mOkButton
                                 : key == "CANCEL" ? &mCancelButton
                                                   : nullptr;
    return button != nullptr && button->IsVisible() ? button : nullptr;
}

// Clearing mResponse further down notifies this page again. That inner call comes in on the same
// thread, which the recursive lock allows, and ends at the test for an empty answer.
void PageCycleMessage::Answer()
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    const std::string answer = mResponse.GetValue();
    if (answer.empty()) {
        return;
    }
    // A late, repeated or foreign answer must not answer the next question, and a
    // button the question does not offer is no answer to it.
    if (mShared == nullptr || !mShared->IsAwaitingAnswer() || OfferedButton(answer) == nullptr) {
        NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_2, "Answer %s ignored: no question offers it",
                  answer.c_str());
        mResponse.SetValue("");
        return;
    }
    std::printf("CopyToCycleMessage from UI Response\n");
    int response = NCycleMessage::RES_NONE;
    for (const AnswerKey& key : ANSWERS) {
        if (answer == key.mKey) {
            response = key.mResponse;
        }
    }
    NCycleMessage& shared = *mShared;
    const NCycleMessage& working = *mWorking;
    shared.responseId.SetValue(response);
    // The shared message's own visibility decides which inputs are returned. An input the question
    // did not show keeps the value the cycle gave it.
    if (shared.intValueA.IsVisible()) {
        shared.intValueA.SetValue(working.intValueA.GetValue());
    }
    if (shared.doubleValueA.IsVisible()) {
        shared.doubleValueA.SetValue(working.doubleValueA.GetValue());
    }
    if (shared.stringValueA.IsVisible()) {
        // For a secret question the working text parameter was never filled by TypeString, so the
        // typed code has to come from mSecretAnswer.
        shared.stringValueA.SetValue(working.IsSecret() ? mSecretAnswer : working.stringValueA.GetValue());
    }
    if (shared.listValueA.IsVisible()) {
        // The selection is passed on by item id and not by place in the list.
        shared.listValueA.GoToID(working.listValueA.GetId());
    }
    // Last: the waiting state reads the values above once it sees the answer.
    shared.SetState(NCycleMessage::STATE_ANSWERED);
    // Has to follow the copying above: ClearInput wipes mSecretAnswer, and an earlier call would
    // hand over an empty code.
    ClearInput();
    mResponse.SetValue("");
}

// Needs a message, which UpdateObserver has checked. Some kinds are marked answered here because
// no operator will answer them: a request to show a screen, an input or error without buttons, and
// a silent message. The first two end there; a silent one still has its content copied to the
// page.
void PageCycleMessage::ShowMessage()
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    NCycleMessage& shared = *mShared;
    const int buttons = shared.buttons.GetValue();
    const int type = shared.type.GetValue();
    // Set before anything else so that the worker does not pull the screen to this page for a
    // message without buttons.
    mDisabled.store(buttons == NCycleMessage::MSG_BUTTONS_NONE);

    if (type != NCycleMessage::MSG_TYPE_SILENT) {
        mCycleControl->SetShown(NUxCycleControl::Shown{});
    }
    // For this type intValueA carries a screen number, not an input. A number missing from
    // mScreens leaves the current page as it is, but the message still counts as answered, so the
    // cycle is not kept waiting.
    if (type == NCycleMessage::MSG_TYPE_SHOW_SCREEN) {
        shared.SetState(NCycleMessage::STATE_ANSWERED);
        const auto screen = mScreens.find(shared.intValueA.GetValue());
        if (screen != mScreens.end()) {
            SetCurrentPage(screen->second);
        }
        return;
    }
    // Without a button the operator could never send an answer, so the message is released at once
    // and the page keeps what it showed before.
    if ((type == NCycleMessage::MSG_TYPE_INPUT || type == NCycleMessage::MSG_TYPE_ERROR) &&
        buttons == NCycleMessage::MSG_BUTTONS_NONE) {
        shared.SetState(NCycleMessage::STATE_ANSWERED);
        return;
    }
    if (type == NCycleMessage::MSG_TYPE_SILENT) {
        shared.SetState(NCycleMessage::STATE_ANSWERED);
    }
    // No cycle state fills a message's own cycle-control fields: their initial values.
    NUxCycleControl::Shown fromMessage;
    fromMessage.mStart = true;
    fromMessage.mPause = true;
    fromMessage.mStop = false;
    mCycleControl->SetShown(fromMessage);

    // Clears what the previous question left, the typed secret included, before the new content
    // arrives. The four buttons belong to the page and not to the message, so they stay hidden
    // until the lines below show them.
    ClearInput();
    shared.CopyTo(mWorking.get(), false);
    mListWidget->UpdateObserver(&mWorking->listValueA, nullptr);

    if (mWorking->mPicture.GetImageSize() > 0) {
        // The picture travels as text: the prefix "png64." followed by the image bytes in Base64.
        // The empty text in the other branch removes the previous question's picture.
        mImage.SetValue("png64." + mWorking->mPicture.Base64Encode());
    } else {
        mImage.SetValue("");
    }

    // MSG_BUTTONS_OK_CANCEL, for example, makes ok and cancel true and yesNo false, so OK and
    // CANCEL appear. YES and NO always appear together.
    const bool ok = buttons == NCycleMessage::MSG_BUTTONS_OK || buttons == NCycleMessage::MSG_BUTTONS_OK_CANCEL;
    const bool yesNo =
        buttons == NCycleMessage::MSG_BUTTONS_YES_NO || buttons == NCycleMessage::MSG_BUTTONS_YES_NO_CANCEL;
    const bool cancel =
        buttons == NCycleMessage::MSG_BUTTONS_OK_CANCEL || buttons == NCycleMessage::MSG_BUTTONS_YES_NO_CANCEL;
    for (auto [button, shown] : {std::pair<NUIBoolParam*, bool>{&mOkButton, ok}, {&mYesButton, yesNo},
                                 {&mNoButton, yesNo}, {&mCancelButton, cancel}}) {
        if (shown) {
            button->SetVisible(true);
        }
    }
    // A message without buttons updates the text and picture but does not take over the screen.
    if (buttons == NCycleMessage::MSG_BUTTONS_NONE) {
        return;
    }
    SetCurrentPage(PAGE_ID);
    // Only a new message becomes posted. A silent one with buttons was already marked answered
    // above and must not be opened again. Navigate takes STATE_POSTED as the sign that a question
    // is still open.
    if (shared.GetState() == NCycleMessage::STATE_NEW) {
        shared.SetState(NCycleMessage::STATE_POSTED);
    }
    // Set once more because the worker may have run between the first store and the change to
    // STATE_POSTED. It would have found no open question and switched itself off, and the operator
    // could then leave this page with the question unanswered.
    mDisabled.store(false);
    LookAgain();
}

void PageCycleMessage::SetCurrentPage(const std::string& page)
{
    mInterface->SetCurrentPage(page);
}

// Worker loop. While a question is open it returns the screen to the message page, and in the
// states ADJUST and FINALIZE it moves any other page to "production". It ends only through mStop.
void PageCycleMessage::Navigate()
{
    const auto pace = std::chrono::milliseconds(NAVIGATION_MS);
    for (;;) {
        // Taken at the start of the pass, so the pace runs from start to start. If the pace were
        // 100 ms and a pass took 30 ms, the next one would begin no sooner than 70 ms later.
        const auto lastPass = std::chrono::steady_clock::now();
        {
            std::unique_lock<std::mutex> wait(mStopLock);
            if (mStop) {
                return;
            }
        }
        try {
            if (!mDisabled.load() && mInterface->GetCurrentPage() != PAGE_ID) {
                if (mShared == nullptr || mShared->GetState() == NCycleMessage::STATE_POSTED) {
                    SetCurrentPage(PAGE_ID);
                } else {
                    // The operator is on another page and no question is open, so the pull to this
                    // page is switched off until ShowMessage turns it on again. The pass is
                    // repeated at once without sleeping, and with mDisabled now true it reaches
                    // the state check below.
                    mDisabled.store(true);
                    continue;
                }
            }
            const std::string state = mState->Get();
            if ((state == "ADJUST" || state == "FINALIZE") && mInterface->GetCurrentPage() != PAGE_ID) {
                SetCurrentPage("production");
            }
        } catch (const std::exception& caught) {
            // An error in one pass is reported and the loop goes on; the next change gives another
            // try.
            std::printf("PageCycleMessage navigation: %s\n", caught.what());
        }
        // Nothing changes what a pass decides but the page, the state, the message and
        // the answer, and each of them says so: until one does, the thread sleeps.
        std::unique_lock<std::mutex> wait(mStopLock);
        mStopSignal.wait(wait, [this] { return mStop || mLook; });
        // Cleared before the pacing wait, so a change that arrives during that wait sets it again
        // and earns a further pass.
        mLook = false;
        // Only a stop cuts this wait short; a change has to wait out the pace, which limits how
        // often the screen can be switched. If the time has already passed, the call returns at
        // once.
        if (mStopSignal.wait_until(wait, lastPass + pace, [this] { return mStop; })) {
            return;
        }
    }
}
