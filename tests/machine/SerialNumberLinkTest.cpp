/*
 * Checks that linked serial number parameters stay equal whichever of them changes, and that the
 * language list has its expected order, ids and flag images.
 */
#include "machine/NSerialNumberLink.h"
#include "machine/NTracerLanguage.h"
#include "params/NStringParam.h"

#include <gtest/gtest.h>

namespace {

TEST(SerialNumberLinkTest, EveryPortFollowsAChangedSerialNumberAndBack)
{
    NStringParam machine;
    machine.Init("0000", "SerialNumber");
    machine.SetValue("1234");
    NStringParam serialLine;
    serialLine.Init("", "SerialNumber");
    NStringParam ethernet;
    ethernet.Init("", "SerialNumber");
    // Building the link already copies the machine's value to both ports, which were initialised
    // empty.
    NSerialNumberLink link(&machine, {&serialLine, &ethernet});
    EXPECT_EQ(serialLine.GetValue(), "1234");
    EXPECT_EQ(ethernet.GetValue(), "1234");

    machine.SetValue("5678");
    EXPECT_EQ(serialLine.GetValue(), "5678");
    EXPECT_EQ(ethernet.GetValue(), "5678");

    // A change at one port reaches the machine and the other port too, so no side is read-only.
    serialLine.SetValue("9999");
    EXPECT_EQ(machine.GetValue(), "9999");
    EXPECT_EQ(ethernet.GetValue(), "9999");
}

TEST(TracerLanguageTest, EightLanguagesEnglishFirst)
{
    NTracerLanguage language;
    EXPECT_EQ(language.mCurrent.GetName(), "current");
    ASSERT_EQ(language.mCurrent.GetItemCount(), 8);
    // Ids are listed by position and are not the position itself: item 1 has id 2, and item 7, the
    // last, has id 9.
    const int ids[] = {0, 2, 1, 4, 5, 3, 6, 9};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(language.mCurrent.GetListItem(i)->mId, ids[i]) << i;
    }
    EXPECT_EQ(language.mCurrent.GetId(), 0);
    EXPECT_EQ(language.mCurrent.GetLabel(), "English (US)");
    EXPECT_EQ(language.mCurrent.GetListItem(0)->mImageData, "file://icons//EnglishFlag.svg");
    EXPECT_EQ(language.mCurrent.GetListItem(7)->mImageData, "file://icons//JapaneseFlag.svg");
    EXPECT_EQ(NTracerLanguage::GetIcon(NUtils::NWTranslator::KOREAN), "");
}

} // namespace
