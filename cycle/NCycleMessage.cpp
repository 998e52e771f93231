/*
 * Carries an operator prompt from the state that asks to the shared message on display, and the
 * answer back. CopyTo resets the target to STATE_NEW and fills it, the caller then publishes
 * STATE_POSTED, and CopyResponseFrom later fetches the response and values. The fields themselves
 * have no lock, so each side must finish writing them before it calls SetState, whose atomic store
 * makes them visible to the other thread. The same fields can also be written to a stream and read
 * back, in a fixed order.
 */
#include "cycle/NCycleMessage.h"

#include "utils/NLog.h"

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int INT_LIMIT = 2147483647;

// Writes the low byte first whatever the byte order of the host: 300 (0x012C) goes out as 2C 01 00
// 00. ReadLength depends on this order.
void WriteLength(NUtils::NIoStream& stream, uint32_t length)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    stream.Write(bytes, sizeof(bytes));
}

uint32_t ReadLength(NUtils::NIoStream& stream)
{
    uint32_t length = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Widened to unsigned before the shift, so a top byte of 0x80 or more does not run into a
        // sign bit when shifted by 24.
        length |= static_cast<uint32_t>(stream.ReadByte()) << shift;
    }
    return length;
}

} // namespace

NCycleMessage::NCycleMessage()
{
    type.Init(0, 0, INT_LIMIT, "type");
    buttons.Init(0, 0, INT_LIMIT, "buttons");
    text.Init("", "text");
    responseId.Init(0, 0, INT_LIMIT, "responseId");
    intValueA.Init(0, 0, INT_LIMIT, "intValueA");
    doubleValueA.Init(0.0, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX), "doubleValueA");
    stringValueA.Init("", "stringValueA");
    listValueA.mName = "listValueA";
    state.Init(STATE_NEW, 0, 4, "state");

    // This order applies to the group only; the stream order is set by WriteObject, which puts
    // type before buttons.
    for (NParam* param : std::initializer_list<NParam*>{&buttons, &type, &text, &responseId, &intValueA,
                                                        &doubleValueA, &stringValueA, &listValueA, &state}) {
        mGroup.Add(param);
    }

    text.Clear();
    intValueA.Clear();
    doubleValueA.Clear();
    stringValueA.Clear();
    listValueA.Clear();
    intValueA.SetUILabel("");
    doubleValueA.SetUILabel("");
    stringValueA.SetUILabel("");
    listValueA.SetUILabel("");

    mTypeNames = {{MSG_TYPE_SILENT, "MSG_TYPE_SILENT"},
                  {MSG_TYPE_INPUT, "MSG_TYPE_INPUT"},
                  {MSG_TYPE_ERROR, "MSG_TYPE_ERROR"},
                  {MSG_TYPE_SHOW_SCREEN, "MSG_TYPE_SHOW_SCREEN"}};
    mButtonNames = {{MSG_BUTTONS_NONE, "MSG_BUTTONS_NONE"},
                    {MSG_BUTTONS_OK, "MSG_BUTTONS_OK"},
                    {MSG_BUTTONS_OK_CANCEL, "MSG_BUTTONS_OK_CANCEL"},
                    {MSG_BUTTONS_YES_NO, "MSG_BUTTONS_YES_NO"},
                    {MSG_BUTTONS_YES_NO_CANCEL, "MSG_BUTTONS_YES_NO_CANCEL"}};
    mResponseNames = {{RES_NONE, "RES_NONE"},
                      {RES_OK, "RES_OK"},
                      {RES_YES, "RES_YES"},
                      {RES_NO, "RES_NO"},
                      {RES_CANCEL, "RES_CANCEL"}};
}

std::string NCycleMessage::NameIn(const std::map<int, std::string>& names, int value)
{
    const auto found = names.find(value);
    // A value without a name is logged as its number, so the line still says what came.
    return found != names.end() ? found->second : std::to_string(value);
}

std::string NCycleMessage::TypeName(int value) const { return NameIn(mTypeNames, value); }
std::string NCycleMessage::ButtonsName(int value) const { return NameIn(mButtonNames, value); }
std::string NCycleMessage::ResponseName(int value) const { return NameIn(mResponseNames, value); }

// The atomic is stored last, with release order: a thread that sees the new value through GetState
// also sees the parameter and the fields written before it.
void NCycleMessage::SetState(int value)
{
    state.SetValue(value);
    mHandOver.store(value, std::memory_order_release);
}

void NCycleMessage::Abort(NCycleMessage& shared)
{
    // Cleared before the state is published, so whoever sees STATE_ABORTED on this message finds
    // no response beside it.
    responseId.SetValue(RES_NONE);
    SetState(STATE_ABORTED);
    shared.SetState(STATE_ABORTED);
}

// Uses only the atomics, so another thread can ask while the cycle is filling the message. The
// state is read first: CopyTo stores the flag before STATE_POSTED is published, so a posted state
// comes with its flag.
bool NCycleMessage::IsAwaitingAnswer() const
{
    return GetState() == STATE_POSTED && mAwaitsAnswer.load(std::memory_order_acquire);
}

bool NCycleMessage::ExpectsNoAnswer() const
{
    // A silent text without buttons gives true. MSG_TYPE_SHOW_SCREEN without buttons gives false,
    // because the cycle still waits for the page to react, and so does an OK prompt.
    return buttons.GetValue() == MSG_BUTTONS_NONE && type.GetValue() != MSG_TYPE_SHOW_SCREEN;
}

void NCycleMessage::CopyTo(NCycleMessage* target, bool copyList) const
{
    if (buttons.GetValue() != MSG_BUTTONS_NONE) {
        const std::string line =
            TypeName(type.GetValue()) + " " + ButtonsName(buttons.GetValue()) + " " + text.GetValue();
        NLog::Log(&mLogSource, NLog::LOG_UI, NLog::LOG_LEVEL_6, "%s", line.c_str());
    }
    // Goes first, so an answered state left from the previous question is not taken for an answer
    // to this one. The target stays new until the caller posts it.
    target->SetState(STATE_NEW);
    target->buttons.SetValue(buttons.GetValue());
    target->type.SetValue(type.GetValue());
    target->text.SetValue(text.GetValue());
    target->mPicture = mPicture;
    target->mSecret = mSecret;
    target->mAwaitsAnswer.store(!ExpectsNoAnswer(), std::memory_order_release);

    target->intValueA = intValueA;
    target->doubleValueA = doubleValueA;
    target->stringValueA = stringValueA;

    if (copyList) {
        target->listValueA = listValueA;
        if (listValueA.GetItemCount() > 0) {
            target->listValueA.SetVisible(true);
        }
    } else {
        CopyListItemsTo(target->listValueA);
    }
    target->responseId.SetValue(responseId.GetValue());
}

void NCycleMessage::CopyListItemsTo(NUIListParam& target) const
{
    // The page's list is bound to a fixed set of widgets: its items stay, only their
    // contents follow this message's items by position.
    void* const ITEM_CHANGED = reinterpret_cast<void*>(static_cast<intptr_t>(3));
    // Rows are hidden before they are filled, so rows beyond this message's items do not keep old
    // contents on show. With 5 rows and 3 items, rows 0 to 2 are filled and rows 3 and 4 stay
    // hidden; with 8 items, the last 3 are not shown. Rows already hidden are not announced again.
    for (int i = 0; i < target.GetItemCount(); ++i) {
        const auto item = target.GetListItem(i);
        if (item->mVisible) {
            item->mVisible = false;
            item->mChanged = true;
            item->NotifyObservers(ITEM_CHANGED);
        }
    }
    const int shared = std::min(target.GetItemCount(), listValueA.GetItemCount());
    for (int i = 0; i < shared; ++i) {
        const auto item = target.GetListItem(i);
        const auto source = listValueA.GetListItem(i);
        item->AssignChoice(*source);
        item->mChanged = true;
        item->NotifyObservers(ITEM_CHANGED);
    }
    target.SetVisible(listValueA.GetItemCount() > 0);
    target.AnnounceChange();
}

// Also runs for a notice nobody answers: the response is then normally RES_NONE, nothing is
// logged, and the state copied back is still STATE_POSTED.
void NCycleMessage::CopyResponseFrom(NCycleMessage* answered)
{
    const int response = answered->responseId.GetValue();
    if (response != RES_NONE) {
        std::string line = ResponseName(response);
        // The values of a secret prompt (an access code) never reach the log.
        if (!mSecret && !answered->mSecret) {
            // Zero is left out of the log, so an entered 0 looks the same there as a prompt
            // without a number.
            if (answered->intValueA.GetValue() != 0) {
                line += " With Value " + std::to_string(answered->intValueA.GetValue());
            }
            if (!answered->doubleValueA.IsEmpty()) {
                // Wide enough for the range set in the constructor: FLT_MAX in this format takes
                // 39 digits, a point and 6 decimals, 47 characters with a sign.
                char number[64];
                std::snprintf(number, sizeof(number), "%f", answered->doubleValueA.GetValue());
                line += std::string(" With Value ") + number;
            }
            if (!answered->stringValueA.GetValue().empty()) {
                line += " With Value " + answered->stringValueA.GetValue();
            }
            if (answered->listValueA.GetItemCount() > 0) {
                line += " With Value " + std::to_string(answered->listValueA.GetId());
            }
        }
        NLog::Log(&mLogSource, NLog::LOG_UI, NLog::LOG_LEVEL_6, "Response %s \n", line.c_str());
    }
    intValueA.SetValue(answered->intValueA.GetValue());
    doubleValueA.SetValue(answered->doubleValueA.GetValue());
    stringValueA.SetValue(answered->stringValueA.GetValue());
    listValueA = answered->listValueA;
    responseId.SetValue(response);
    // Published after the values and the response, so IsAnswered does not turn true before they
    // are in place.
    SetState(answered->GetState());
    // A secret answer is handed over once: the message it came through keeps no copy.
    if (answered->mSecret) {
        answered->stringValueA.SetValue("");
    }
}

void NCycleMessage::WriteObject(std::shared_ptr<NUtils::NOutputStream> stream)
{
    type.WriteObject(stream);
    buttons.WriteObject(stream);
    text.WriteObject(stream);
    WriteLength(*stream, static_cast<uint32_t>(mPicture.Get().size()));
    mPicture.WriteObject(stream);
    responseId.WriteObject(stream);
    // The qualified call picks the plain parameter's stream form, whatever the UI class defines
    // itself. ReadObject has to use the same form and the same order, or every later item is read
    // from the wrong place.
    intValueA.NIntParam::WriteObject(stream);
    doubleValueA.NDoubleParam::WriteObject(stream);
    stringValueA.NStringParam::WriteObject(stream);
    listValueA.NListParam::WriteObject(stream);
    state.WriteObject(stream);
}

void NCycleMessage::ReadObject(std::shared_ptr<NUtils::NInputStream> stream)
{
    type.ReadObject(stream);
    buttons.ReadObject(stream);
    text.ReadObject(stream);
    // The picture takes exactly the bytes its length names; a stream that ends
    // before them fails with the stream's own error.
    const uint32_t length = ReadLength(*stream);
    std::vector<unsigned char> png;
    for (uint32_t i = 0; i < length; ++i) {
        png.push_back(stream->ReadByte());
    }
    mPicture.Set(png);
    responseId.ReadObject(stream);
    intValueA.NIntParam::ReadObject(stream);
    doubleValueA.NDoubleParam::ReadObject(stream);
    stringValueA.NStringParam::ReadObject(stream);
    listValueA.NListParam::ReadObject(stream);
    state.ReadObject(stream);
    // Reading the parameter bypasses SetState, so the atomic has to follow here; otherwise
    // GetState would go on returning the state from before the read.
    mHandOver.store(state.GetValue(), std::memory_order_release);
}
