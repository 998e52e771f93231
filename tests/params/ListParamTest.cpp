/*
 * Checks how a list parameter keeps its items, current id, default and links in step, and which
 * hints its observers receive on the way. Tests fill a list from id and selectable pairs, act on
 * it, then compare its state with the hint codes a Recorder has collected. Since filling notifies
 * as well, most tests that look at a single step reset the recorder, or attach it late, just
 * before that step. The last two tests cover items that outlive their place in the list and items
 * written while another thread reads them.
 */
#include "Recorder.h"

#include "params/NListParam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <utility>
#include <vector>

using ParamTest::Recorder;

namespace {

constexpr int CLEARED = NListParam::LIST_CLEARED;
constexpr int FIRST = NListParam::FIRST_ITEM_ADDED;
constexpr int SELECTED = NListParam::ITEM_SELECTED;
constexpr int ADDED = NListParam::ITEM_ADDED;

// (id, selectable) pairs, labelled "Item<id>".
void Fill(NListParam& list, std::initializer_list<std::pair<int, bool>> items)
{
    // The order of the pairs becomes the index order, and on an empty list the first pair becomes
    // the current item.
    for (const auto& [id, selectable] : items) {
        list.AddItem("Item" + std::to_string(id), "", id, selectable);
    }
}

// gtest builds a new fixture object for each test, so a test starts with an empty list whose
// recorder is already attached.
struct ListFixture : testing::Test {
    void SetUp() override { list.AddObserver(&recorder); }
    NListParam list;
    Recorder recorder;
};

} // namespace

TEST_F(ListFixture, FirstItemBecomesCurrentAndGivesTheDefault)
{
    EXPECT_TRUE(list.mEmpty);
    EXPECT_FALSE(list.IsValid());
    EXPECT_EQ(list.ToString(), "0");

    Fill(list, {{10, true}, {20, true}, {30, true}});

    // The first item gives its own hint instead of ITEM_ADDED, not in addition to it: three items,
    // three hints.
    EXPECT_EQ(recorder.mHints, (std::vector<int>{FIRST, ADDED, ADDED}));
    EXPECT_EQ(list.GetId(), 10);
    EXPECT_EQ(list.mDefaultId, 10);
    EXPECT_TRUE(list.IsValid());
    // Being picked by the fill counts as an initial selection and not as a set value, hence mSet
    // stays down.
    EXPECT_TRUE(list.mInitialSelection);
    EXPECT_FALSE(list.mSet);
    EXPECT_EQ(list.GetLabel(), "Item10");
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetListItem(2)->mId, 30);
    // An index past the end gives nullptr, whereas -1 stands for the current item.
    EXPECT_EQ(list.GetListItem(3), nullptr);
    EXPECT_EQ(list.GetListItem(-1)->mId, 10);
}

TEST_F(ListFixture, GoToIdWrapsAroundAndCountsTheIndex)
{
    Fill(list, {{10, true}, {20, true}, {30, true}});
    list.GoToID(30);
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    recorder.Reset();

    // The target at index 1 lies behind the current index 2, so a forward search has to pass the
    // end. The index must come out as 1, not as a running count of 4.
    list.GoToID(20, NListParam::ITEM_SELECTED);

    EXPECT_EQ(list.GetId(), 20);
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(recorder.mHints, std::vector<int>{SELECTED});
    EXPECT_TRUE(list.mSet);
    EXPECT_FALSE(list.mInitialSelection);

    // Neither call may notify, so the count stays at the one notification from the move to 20.
    list.GoToID(20); // the current id
    list.GoToID(99); // no such id
    EXPECT_EQ(recorder.Count(), 1);
    EXPECT_EQ(list.GetId(), 20);
    EXPECT_EQ(list.GetCurrentIndex(), 1);

    // The hint passed in decides the initial-selection flag: ITEM_SELECTED lowered it above,
    // LIST_INITIALISED raises it again.
    list.GoToID(30, NListParam::LIST_INITIALISED);
    EXPECT_TRUE(list.mInitialSelection);
    EXPECT_EQ(recorder.mHints.back(), NListParam::LIST_INITIALISED);
}

TEST_F(ListFixture, GoToIdOnAnEmptyListOnlyMarksItEmpty)
{
    // Lowered by hand, so that finding it raised afterwards shows that GoToID wrote it.
    list.mEmpty = false;
    list.GoToID(10);
    EXPECT_TRUE(list.mEmpty);
    EXPECT_EQ(recorder.Count(), 0);
}

TEST_F(ListFixture, AnUnknownIdStillUpdatesAnEnabledLink)
{
    NListParam twin;
    // The twins are made to differ, 1 against 2, before they are linked. No item has id 7, so the
    // list stays at 1, and that is the id the twin must end up with.
    Fill(list, {{1, true}, {2, true}});
    Fill(twin, {{1, true}, {2, true}});
    twin.GoToID(2);
    list.mLink = &twin;
    twin.mLink = &list;
    list.EnableLink(true, false);

    list.GoToID(7);

    EXPECT_EQ(twin.GetId(), 1);
    EXPECT_TRUE(twin.mLinkEnabled);
}

TEST(ListParamTest, MoveToNextSkipsItemsThatCannotBeChosen)
{
    // The initializer_list does not own its pairs. Their storage lives as long as the cases array,
    // so a MoveCase must not be kept beyond it.
    struct MoveCase {
        std::initializer_list<std::pair<int, bool>> items;
        int from;
        int to;
        int notifications;
    };
    // From 1 the move passes over 2 and lands on 3. From 3 it wraps round to 1. In the last row
    // the only other item cannot be chosen, so the move ends where it began and tells nobody.
    const MoveCase cases[] = {
        {{{1, true}, {2, false}, {3, true}}, 1, 3, 1},
        {{{1, true}, {2, false}, {3, true}}, 3, 1, 1},
        {{{1, true}, {2, false}}, 1, 1, 0},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from));
        NListParam list;
        Fill(list, c.items);
        list.GoToID(c.from);
        Recorder recorder;
        // Attached only after the fill and GoToID, so the count covers the move alone.
        list.AddObserver(&recorder);

        list.MoveToNext(true);

        EXPECT_EQ(list.GetId(), c.to);
        EXPECT_EQ(recorder.Count(), c.notifications);
        EXPECT_TRUE(list.IsValid());
    }
}

TEST_F(ListFixture, MoveToNextDoesNothingWhileEmpty)
{
    Fill(list, {{1, true}, {2, true}});
    // Clear marks the list empty but keeps the current id, unlike ClearItems, after which the id
    // reads 0. MoveToNext therefore has to look at the empty state and not at the id.
    list.Clear();
    recorder.Reset();
    list.MoveToNext(true);
    EXPECT_EQ(list.GetId(), 1);
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_EQ(list.GetLabel(), ""); // no label while empty
}

TEST_F(ListFixture, SetValueAsStringSelectsAndLeavesTheChangedFlagRaised)
{
    // With no items there is nothing to select: the list stays empty and silent, yet the changed
    // flag goes up.
    NParam::StaticSetValueAsString(&list, "20");
    EXPECT_TRUE(list.mEmpty);
    EXPECT_TRUE(list.mChanged);
    EXPECT_EQ(recorder.Count(), 0);

    Fill(list, {{10, true}, {20, true}, {30, true}});
    recorder.Reset();
    NParam::StaticSetValueAsString(&list, "20");
    EXPECT_EQ(list.GetId(), 20);
    EXPECT_EQ(recorder.mHints, std::vector<int>{SELECTED});
    EXPECT_TRUE(list.mChanged);
    // The hint lasts only for the notification, while the changed flag outlives it.
    EXPECT_EQ(list.mHint, nullptr);

    // The holder's next NotifyObservers() announces it once more.
    list.NotifyObservers();
    EXPECT_EQ(recorder.Count(), 2);

    // Choosing the id that is already current notifies nobody, but the changed flag is up
    // afterwards all the same.
    NParam::StaticSetValueAsString(&list, "20");
    EXPECT_EQ(recorder.Count(), 2);
    EXPECT_TRUE(list.mChanged);

    NParam::StaticSetValueAsString(&list, "nonsense"); // reads as id 0, which no item has
    EXPECT_EQ(list.GetId(), 20);
}

TEST_F(ListFixture, TextFormsOfTheCurrentItem)
{
    // ToChar reads the id as a character code, so 65 gives "A". Id 66 would be "B", but its item
    // is not selectable, which makes the parameter invalid and the answer "?".
    Fill(list, {{65, true}, {66, false}});
    EXPECT_EQ(list.ToString(), "65");
    EXPECT_EQ(list.ToChar(), "A");
    // GoToID accepts an item that cannot be chosen, where MoveToNext would pass over it.
    list.GoToID(66);
    EXPECT_FALSE(list.IsValid());
    EXPECT_EQ(list.ToChar(), "?");
    list.SetDefaultValueAsString("66");
    // Only the ids are compared: the parameter counts as set to its default although it is
    // invalid.
    EXPECT_TRUE(list.IsSetToDefault());
    EXPECT_EQ(list.GetDefaultToString(), "66");
    list.mDefaultId = 65;
    list.ResetToDefault();
    EXPECT_EQ(list.GetId(), 65);
}

TEST_F(ListFixture, ClearItemsKeepsTheDefaultId)
{
    Fill(list, {{10, true}, {20, true}});
    recorder.Reset();

    // Two items go with a single LIST_CLEARED hint, not one hint per item.
    list.ClearItems();

    EXPECT_EQ(recorder.mHints, std::vector<int>{CLEARED});
    EXPECT_EQ(list.mDefaultId, 10);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_TRUE(list.mEmpty);
    EXPECT_FALSE(list.IsValid());
    EXPECT_FALSE(list.IsSetToDefault()); // the current id reads 0
    list.mDefaultId = 0;
    EXPECT_TRUE(list.IsSetToDefault());

    Fill(list, {{5, true}});
    EXPECT_EQ(recorder.mHints.back(), FIRST);
    EXPECT_EQ(list.GetId(), 5);
}

TEST_F(ListFixture, AssigningTheSameChoicesOnlyMovesTheSelection)
{
    Fill(list, {{1, true}, {2, true}, {3, true}});
    NListParam other;
    // The same ids and labels in reverse order still count as the same choices, so the items of
    // the list must survive the assignment.
    Fill(other, {{3, true}, {2, true}, {1, true}});
    other.GoToID(2);
    const auto before = list.GetListItem(0);
    recorder.Reset();

    list = other;

    EXPECT_EQ(list.GetListItem(0), before);
    EXPECT_EQ(list.GetId(), 2);
    EXPECT_EQ(recorder.mHints, std::vector<int>{SELECTED});
}

TEST_F(ListFixture, AssigningOtherChoicesRebuildsTheItems)
{
    Fill(list, {{1, true}, {2, true}});
    // The default of the other list is 1, its first item. Setting 2 here shows that neither the
    // assignment nor the re-adding of items replaces the default.
    list.mDefaultId = 2;
    NListParam other;
    Fill(other, {{1, true}, {2, true}});
    // The ids still match; a changed label and key code on one item are what set the two lists
    // apart.
    other.GetListItem(1)->SetLabel("Renamed");
    other.GetListItem(1)->mKeyCode = 'k';
    other.GoToID(2);
    recorder.Reset();

    list = other;

    // The rebuild in order: clear, add id 1 as first item, add id 2, then move the selection to 2.
    EXPECT_EQ(recorder.mHints, (std::vector<int>{CLEARED, FIRST, ADDED, SELECTED}));
    EXPECT_EQ(list.GetLabel(), "Renamed");
    EXPECT_EQ(list.GetListItem(1)->mKeyText, "k");
    // Items are copied, not shared, so renaming one later does not reach the other list.
    EXPECT_NE(list.GetListItem(1), other.GetListItem(1));
    EXPECT_EQ(list.mDefaultId, 2);
}

TEST(ListItemTest, LabelChangeNotifiesTheItemOnlyOnADifference)
{
    NListItem item("Plastic", "plastic.svg", 1, false, nullptr);
    EXPECT_FALSE(item.mVisible);
    EXPECT_EQ(item.mKeyCode, -1);
    Recorder recorder;
    item.AddObserver(&recorder);
    // Setting the label it already has must stay silent; only "Metal" counts.
    item.SetLabel("Plastic");
    item.SetLabel("Metal");
    EXPECT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.mSources[0], &item);
}

TEST(ListParamTest, LinkedListsTakeTheCurrentId)
{
    NListParam a;
    NListParam b;
    Fill(a, {{1, true}, {2, true}});
    Fill(b, {{1, true}, {2, true}});
    a.mLink = &b;
    b.mLink = &a;
    a.AutoEnableLink();
    EXPECT_TRUE(b.mLinkEnabled);

    a.GoToID(2);
    EXPECT_EQ(b.GetId(), 2);
    // The link works both ways: b wraps from 2 to 1 and a follows.
    b.MoveToNext(true);
    EXPECT_EQ(a.GetId(), 1);
}

// An item taken from the list stays whole for its holder when the list is cleared
// meanwhile (a page rebuilding its choices while the binding still shows the old ones).
TEST_F(ListFixture, AnItemTakenStaysWholeWhenTheListIsCleared)
{
    Fill(list, {{10, true}, {20, false}});
    // The returned handle has to keep the item alive by itself, because ClearItems drops it from
    // the list.
    const auto held = list.GetListItem(1);
    list.ClearItems();
    Fill(list, {{30, true}});

    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->mId, 20);
    EXPECT_FALSE(held->mSelectable);
    EXPECT_EQ(held->GetLabel(), "Item20");
    EXPECT_EQ(list.GetListItem(0)->mId, 30);
}

// An owner switches its items on and off on its thread while another thread walks the
// list and reads the items' fields.
TEST(ListAcrossThreads, ItemsSwitchedOnOneThreadAreReadOnAnother)
{
    NListParam list;
    Fill(list, {{1, true}, {2, true}, {3, true}});
    std::atomic<bool> done{false};
    std::thread owner([&] {
        for (int round = 0; round < 2000; ++round) {
            const auto item = list.GetListItem(round % 3);
            item->mSelectable = round % 2 == 0;
            item->mVisible = round % 2 == 0;
            // Writes the id the item already has, for example id 2 at index 1 in round 4. Readers
            // thus meet a concurrent write while the ids stay 1 to 3.
            item->mId = 1 + round % 3;
        }
        done = true;
    });
    int walks = 0;
    // The second condition guarantees one walk even if the owner finishes before the loop starts.
    while (!done.load() || walks == 0) {
        list.MoveToNext();
        EXPECT_GE(list.GetId(), 1);
        const auto current = list.GetListItem(-1);
        // The owner keeps flipping both flags, so no fixed value can be expected and only the
        // range is checked.
        EXPECT_LE(static_cast<int>(current->mVisible) + static_cast<int>(current->mSelectable), 2);
        ++walks;
    }
    // Destroying a thread that is still joinable ends the program, and the owner uses the list and
    // the flag by reference.
    owner.join();
}
