/*
 * Checks the message that carries a question or notice and its answer: empty defaults, copying in
 * both directions, when it awaits an answer, and its stream form. The copy tests fill one message,
 * copy it, and read the other side back. The stream tests write an object, pass its bytes through
 * AsInput and read them into a fresh message; cutting or overwriting bytes in between gives the
 * failure cases. Messages are built anew in each test, so the tests do not depend on their order.
 */
#include "cycle/NCycleMessage.h"
#include "tests/support/ScratchDir.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The zero byte sits ahead of the last three, so code that ended the picture at a terminator would
// lose bytes and fail the comparisons.
std::vector<unsigned char> SomePng()
{
    // Not a decodable image: the message carries the bytes, it does not look at them.
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x1D, 0x1B, 0xFF};
}

// Label and id come from the same number, so either one tells where an item came from: count 2 and
// firstId 10 give item10 with id 10 and item11 with id 11.
void FillList(NUIListParam& list, int count, int firstId)
{
    for (int i = 0; i < count; ++i) {
        list.AddItem("item" + std::to_string(firstId + i), "", firstId + i);
    }
}

// Copies at most keep bytes and leaves the written stream as it was, so one object can be cut at
// many lengths. A keep of 0 gives an empty stream, and one beyond the buffer gives the whole of
// it.
std::shared_ptr<NUtils::NInputStream> AsInput(const NUtils::NOutputStream& written, size_t keep)
{
    auto input = std::make_shared<NUtils::NInputStream>();
    for (size_t i = 0; i < keep && i < written.mBuffer.size(); ++i) {
        input->mBuffer.push_back(written.mBuffer[i]);
    }
    return input;
}

} // namespace

TEST(CycleMessage, AFreshMessageIsEmpty)
{
    const NCycleMessage message;
    EXPECT_EQ(message.type.GetValue(), 0);
    EXPECT_EQ(message.buttons.GetValue(), 0);
    EXPECT_EQ(message.responseId.GetValue(), 0);
    EXPECT_EQ(message.state.GetValue(), 0);
    // Goes through the base class so that parameters of different types share one check; the name
    // tells which of them failed.
    for (const NParam* cleared : std::initializer_list<const NParam*>{
             &message.text, &message.intValueA, &message.doubleValueA, &message.stringValueA, &message.listValueA}) {
        EXPECT_TRUE(cleared->IsEmpty()) << cleared->GetName();
    }
    EXPECT_TRUE(message.mPicture.Get().empty());
    EXPECT_EQ(message.TypeName(8), "MSG_TYPE_SHOW_SCREEN");
    EXPECT_EQ(message.ButtonsName(4), "MSG_BUTTONS_YES_NO_CANCEL");
    EXPECT_EQ(message.ResponseName(4), "RES_CANCEL");
    EXPECT_EQ(message.TypeName(3), "3") << "an unnamed value is shown as its number";

    std::vector<std::string> order;
    for (const NParam* param : message.mGroup.GetParams()) {
        order.push_back(param->GetName());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"buttons", "type", "text", "responseId", "intValueA", "doubleValueA",
                                               "stringValueA", "listValueA", "state"}));
}

TEST(CycleMessage, CopyToAlwaysLeavesTheTargetNewAndTakesEverything)
{
    ZandorTest::ScratchDir scratch;
    NCycleMessage source;
    source.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    source.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK_CANCEL);
    source.text.SetValue("Enter Job #");
    // The copy has to carry the limit and the label along with the value, so 99 and "Count" are
    // read back as well as 7.
    source.intValueA.Init(7, 0, 99, "intValueA");
    source.intValueA.SetUILabel("Count");
    source.stringValueA.SetValue("1000");
    source.responseId.SetValue(3);
    std::vector<unsigned char> png = SomePng();
    source.mPicture.Set(png);
    FillList(source.listValueA, 2, 10);
    source.SetState(NCycleMessage::STATE_ANSWERED);

    NCycleMessage target;
    // The target starts aborted and the source answered, so a new state afterwards can come from
    // neither of them: CopyTo has to set it itself.
    target.SetState(NCycleMessage::STATE_ABORTED);
    source.CopyTo(&target, true);

    EXPECT_EQ(target.GetState(), NCycleMessage::STATE_NEW);
    EXPECT_EQ(target.type.GetValue(), NCycleMessage::MSG_TYPE_INPUT);
    EXPECT_EQ(target.buttons.GetValue(), NCycleMessage::MSG_BUTTONS_OK_CANCEL);
    EXPECT_EQ(target.text.GetValue(), "Enter Job #");
    EXPECT_EQ(target.intValueA.GetValue(), 7);
    EXPECT_EQ(target.intValueA.GetMaxValue(), 99);
    EXPECT_EQ(target.intValueA.GetUILabel(), "Count");
    EXPECT_EQ(target.stringValueA.GetValue(), "1000");
    EXPECT_EQ(target.responseId.GetValue(), 3);
    EXPECT_EQ(target.mPicture.Get(), SomePng());
    EXPECT_EQ(target.listValueA.GetItemCount(), 2);
    EXPECT_TRUE(target.listValueA.IsVisible());
}

// One pairing of list sizes. visibleItems is the smaller of the two counts, because a source item
// needs an existing target item to be shown in.
struct ListCopyCase {
    int targetItems;
    int sourceItems;
    int visibleItems;
};

class CycleMessageListCopy : public testing::TestWithParam<ListCopyCase> {};

TEST_P(CycleMessageListCopy, WithoutTheListCopyTheTargetKeepsItsItemsAndShowsTheFirstOnes)
{
    const ListCopyCase c = GetParam();
    NCycleMessage source;
    NCycleMessage target;
    // Source ids start at 100 and target ids at 1, so an id shows whether the copy has overwritten
    // that place.
    FillList(source.listValueA, c.sourceItems, 100);
    FillList(target.listValueA, c.targetItems, 1);

    source.CopyTo(&target, false);

    ASSERT_EQ(target.listValueA.GetItemCount(), c.targetItems) << "the page's items stay";
    for (int i = 0; i < c.targetItems; ++i) {
        const auto item = target.listValueA.GetListItem(i);
        const bool shown = i < c.visibleItems;
        EXPECT_EQ(item->mVisible, shown) << i;
        // For the items beyond the source's count only the hiding is checked; their old id and
        // label are left open.
        if (shown) {
            EXPECT_EQ(item->mId, 100 + i);
            EXPECT_EQ(item->mLabel, "item" + std::to_string(100 + i));
        }
    }
    EXPECT_EQ(target.listValueA.IsVisible(), c.sourceItems > 0);
}

// Five source items fill all three places and the last two are left out; one fills the first place
// and hides the other two; none hides all three and the list with them.
INSTANTIATE_TEST_SUITE_P(Sizes, CycleMessageListCopy,
                         testing::Values(ListCopyCase{3, 5, 3}, ListCopyCase{3, 1, 1}, ListCopyCase{3, 0, 0}));

TEST(CycleMessage, CopyResponseFromTakesTheAnswer)
{
    NCycleMessage answered;
    answered.responseId.SetValue(NCycleMessage::RES_YES);
    answered.intValueA.SetValue(5);
    answered.doubleValueA.SetValue(18.5);
    answered.stringValueA.SetValue("17");
    FillList(answered.listValueA, 3, 1);
    answered.listValueA.GoToID(2);
    answered.SetState(NCycleMessage::STATE_ANSWERED);

    NCycleMessage mine;
    // This message has no list items of its own, yet must report id 2 below, so the copy cannot
    // rely on the receiver already holding the chosen item.
    mine.CopyResponseFrom(&answered);

    EXPECT_EQ(mine.responseId.GetValue(), NCycleMessage::RES_YES);
    EXPECT_EQ(mine.intValueA.GetValue(), 5);
    EXPECT_DOUBLE_EQ(mine.doubleValueA.GetValue(), 18.5);
    EXPECT_EQ(mine.stringValueA.GetValue(), "17");
    EXPECT_EQ(mine.listValueA.GetId(), 2);
    EXPECT_EQ(mine.GetState(), NCycleMessage::STATE_ANSWERED);
}

TEST(CycleMessage, ANoticeWithoutButtonsWaitsForNobody)
{
    NCycleMessage notice;
    notice.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
    NCycleMessage screen;
    screen.type.SetValue(NCycleMessage::MSG_TYPE_SHOW_SCREEN);
    NCycleMessage question;
    question.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);

    NCycleMessage shared;
    // An error without buttons awaits nothing, a screen awaits an answer even without buttons, and
    // a question awaits one because of its button. All three go through the same shared message,
    // so each copy has to replace the type and buttons of the one before.
    for (auto [posted, awaits] : {std::pair{&notice, false}, std::pair{&screen, true}, std::pair{&question, true}}) {
        posted->CopyTo(&shared, true);
        // This has to follow the copy, since CopyTo puts the state back to new.
        shared.SetState(NCycleMessage::STATE_POSTED);
        EXPECT_EQ(shared.IsAwaitingAnswer(), awaits) << posted->type.GetValue();
        shared.SetState(NCycleMessage::STATE_ANSWERED);
        EXPECT_FALSE(shared.IsAwaitingAnswer());
    }
}

TEST(CycleMessage, TheObjectFormReadsBackWhole)
{
    NCycleMessage written;
    written.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
    written.buttons.SetValue(NCycleMessage::MSG_BUTTONS_YES_NO);
    written.text.SetValue("Overwrite existing job file?");
    std::vector<unsigned char> png = SomePng();
    written.mPicture.Set(png);
    written.responseId.SetValue(NCycleMessage::RES_NO);
    written.intValueA.SetValue(12);
    // Negative and exact in binary, so sign and fraction must both survive with no rounding to
    // excuse a difference.
    written.doubleValueA.SetValue(-2.25);
    written.stringValueA.SetValue("abc");
    FillList(written.listValueA, 2, 1);
    written.SetState(NCycleMessage::STATE_ANSWERED);

    auto stream = std::make_shared<NUtils::NOutputStream>();
    written.WriteObject(stream);
    NCycleMessage read;
    read.ReadObject(AsInput(*stream, stream->mBuffer.size()));

    EXPECT_EQ(read.type.GetValue(), NCycleMessage::MSG_TYPE_ERROR);
    EXPECT_EQ(read.buttons.GetValue(), NCycleMessage::MSG_BUTTONS_YES_NO);
    EXPECT_EQ(read.text.GetValue(), "Overwrite existing job file?");
    EXPECT_EQ(read.mPicture.Get(), SomePng());
    EXPECT_EQ(read.responseId.GetValue(), NCycleMessage::RES_NO);
    EXPECT_EQ(read.intValueA.GetValue(), 12);
    EXPECT_DOUBLE_EQ(read.doubleValueA.GetValue(), -2.25);
    EXPECT_EQ(read.stringValueA.GetValue(), "abc");
    // The state is read as a parameter and through GetState, so both views have to agree after
    // reading.
    EXPECT_EQ(read.state.GetValue(), NCycleMessage::STATE_ANSWERED);
    EXPECT_EQ(read.GetState(), NCycleMessage::STATE_ANSWERED);
}

TEST(CycleMessage, ATruncatedObjectFailsWithTheStreamsError)
{
    NCycleMessage written;
    written.text.SetValue("text");
    std::vector<unsigned char> png = SomePng();
    written.mPicture.Set(png);
    auto stream = std::make_shared<NUtils::NOutputStream>();
    written.WriteObject(stream);
    const size_t whole = stream->mBuffer.size();

    // Every cut short of the whole object, the picture's length and bytes included.
    for (size_t keep = 0; keep < whole; ++keep) {
        // A new message for each cut, so that nothing left by an earlier partial read can affect
        // the next. The full length is left out of the loop because reading it must succeed.
        NCycleMessage read;
        EXPECT_THROW(read.ReadObject(AsInput(*stream, keep)), NUtils::NWException) << keep << " of " << whole;
    }
}

TEST(CycleMessage, APictureLengthBeyondTheStreamIsRefused)
{
    NCycleMessage written;
    auto stream = std::make_shared<NUtils::NOutputStream>();
    written.WriteObject(stream);
    // The length sits right behind the three leading parameters; claim 4 GB.
    NCycleMessage probe;
    // Measures where the length starts by writing the same three parameters alone. This holds only
    // while both messages keep their default values: a text set on one of them would shift the
    // offset.
    auto head = std::make_shared<NUtils::NOutputStream>();
    probe.type.WriteObject(head);
    probe.buttons.WriteObject(head);
    probe.text.WriteObject(head);
    const size_t at = head->mBuffer.size();
    // Four equal bytes read as 4294967295 in either byte order, so the patch does not depend on
    // how the length is stored.
    for (size_t i = 0; i < 4; ++i) {
        stream->mBuffer[at + i] = 0xFF;
    }
    NCycleMessage read;
    // The stream keeps its full size, so the claimed length alone must cause the error.
    EXPECT_THROW(read.ReadObject(AsInput(*stream, stream->mBuffer.size())), NUtils::NWException);
}
