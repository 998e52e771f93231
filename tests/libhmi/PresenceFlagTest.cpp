// Which fields a record writes follows its presence flags alone: setters set
// them, filling a member in place does not, and a value equal to the default
// still travels once its flag is set.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CustomPageAlarm_types.h"
#include "CustomPagesOstrid_types.h"
#include "Pages_types.h"
#include "libhmi/UxRecordCodec.h"
#include "tests/libhmi/WireBytes.h"
#include "tests/libhmi/support/WireOutline.h"

namespace {

using LibhmiTest::WireOutline;

// Record has to be named at the call, as it cannot be deduced from a lambda. The result builds its
// record when called, so each test starts from a freshly constructed one.
template <class Record>
std::function<std::string()> IdsAfter(std::function<void(Record&)> change)
{
    return [change] {
        Record record;
        change(record);
        return WireOutline::Of(record).Ids();
    };
}

struct FlagCase {
    const char* mName;
    std::function<std::string()> mIds;
    std::string mExpected;
};

void PrintTo(const FlagCase& flagCase, std::ostream* out)
{
    *out << flagCase.mName;
}

// Expected ids come from required fields, written without a setter, from flags a constructor sets
// and from flags the case changes. An untouched UxCommand writes 1 2 3 4 16, so setting newPageId
// adds 5 and clearing running takes 2 away.
const std::vector<FlagCase> kFlagCases = {
    {"a page body filled in place stays off the wire", IdsAfter<UxPage>([](UxPage& page) {
         page.pageHome.version.value = "1.6.0~alpha.7";
         // This setter raises the flag of text inside pageMessage, not the page's own flag for
         // pageMessage.
         page.pageMessage.__set_text(UxString());
     }),
     "1"},
    {"a page writes its id and the one body it set", IdsAfter<UxPage>([](UxPage& page) {
         // The body is set before the id, yet the expected order is 1 3: ids come in the order the
         // record writes them, not in that of the calls.
         UxPageMenu menu;
         page.__set_pageMenu(menu);
         page.__set_id("maintenance");
     }),
     "1 3"},
    {"the holder writes this product's page as field 10",
     IdsAfter<UxCustomPage>([](UxCustomPage& holder) { holder.__set__ZandorProductionPage(UxZandorProductionPage()); }),
     "10"},
    {"a page id sits between the button's label and colour",
     IdsAfter<UxCommand>([](UxCommand& button) { button.__set_newPageId("home"); }), "1 2 3 4 5 16"},
    {"a cleared default flag takes the field off the wire",
     IdsAfter<UxCommand>([](UxCommand& button) { button.__isset.running = false; }), "1 3 4 16"},
    {"commands appended in place stay off the wire",
     IdsAfter<UxCycleControl>([](UxCycleControl& control) { control.commands.resize(3); }), ""},
    {"commands appended in place travel once their flag is set", IdsAfter<UxCycleControl>([](UxCycleControl& control) {
         control.commands.resize(3);
         // Code that fills a list in place has to do this itself, as the vector cannot tell the
         // record that it changed.
         control.__isset.commands = true;
     }),
     "3"},
    {"an alarm travels once it is set",
     IdsAfter<UxCycleControl>([](UxCycleControl& control) { control.__set_warningAlarm(UxCycleAlarm()); }), "7"},
    {"a tab index of 0 travels once it is set",
     IdsAfter<UxAlarmListTab>([](UxAlarmListTab& tab) { tab.__set_tabIndex(0); }), "1 2"},
    {"the selected tab sits between the two required fields",
     IdsAfter<UxDataTreeListItem>([](UxDataTreeListItem& item) {
         // Three setters run and five ids are expected, so at least two fields travel without a
         // call here.
         item.__set_itemEnabled(UxBool());
         item.__set_selectedTabUid(UxString());
         item.__set_itemIndex(2);
     }),
     "1 2 3 4 7"},
    {"a cleared optional tile of the home page stays off the wire",
     IdsAfter<UxPageHome>([](UxPageHome& home) { home.__isset.button3 = false; }), "1 2 3 4 5 6 7 9"},
    {"alignment travels once it is set",
     IdsAfter<UxMultipleCommands>(
         [](UxMultipleCommands& row) { row.__set_aligned(UxCommandAlignment::LEFT); }),
     "1 2 3"},
};

class PresenceFlags : public testing::TestWithParam<FlagCase> {};

TEST_P(PresenceFlags, RecordWritesTheFlaggedFields)
{
    EXPECT_EQ(GetParam().mIds(), GetParam().mExpected);
}

INSTANTIATE_TEST_SUITE_P(UxRecords, PresenceFlags, testing::ValuesIn(kFlagCases));

TEST(UxEmptyListFlag, AnEmptyListSetThroughItsSetterTravelsAsAnEmptyList)
{
    using W = LibhmiTest::WireBytes;
    UxOstridProductionPage page;
    page.__set_jobTrays({});
    const std::string body = Kervanta::Services::Connector::UxRecordCodec::Encode(page);
    // 0F is the list type, 00 02 the field id, 0C the struct element type, then a count of 0 in 4
    // bytes and the stop byte.
    EXPECT_EQ(W::ToHex(body), "0F 00 02 0C 00 00 00 00 00");

    UxOstridProductionPage read;
    Kervanta::Services::Connector::UxRecordCodec::Decode(body, read);
    // The flag is what tells an empty list from one that was not sent; the vector is empty in both
    // cases.
    EXPECT_TRUE(read.__isset.jobTrays);
    EXPECT_TRUE(read.jobTrays.empty());
}

} // namespace
