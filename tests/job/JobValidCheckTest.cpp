/*
 * Exercises a list of parameter checks in which an entry ties a parameter to a mask of flag bits
 * and an error key. Validation takes a mask as well: entries that share a bit with it are tested
 * in the order they were added, and the first invalid parameter ends the call with an exception.
 * The language object handed over beforehand turns the key into the message text.
 */
#include "JobTestSupport.h"

#include "job/NJobValidCheck.h"
#include "job/NShape_Language.h"
#include "job/NJobText.h"
#include "params/NIntParam.h"
#include "utils/NWLanguage.h"

#include <gtest/gtest.h>

using NJob::NJobValidCheck;

TEST(JobValidCheck, KeepsEveryEntryInOrderAndValidatesByFlagBits)
{
    NUtils::NWLanguage owner(NJob::NJobText<NJob::NShape_Language>::ClassID());
    NIntParam count;
    count.Init(5, 0, 10, "Count");
    NJobValidCheck checks;
    checks.SetLanguage(&owner);

    checks.AddCheck(&count, 4, "ERR_SHAPE_POINT_OUT_OF_RANGE");
    checks.AddCheck(&count, 16, "ERR_SHAPE_NOT_DEFINED");

    ASSERT_EQ(checks.Size(), 2);
    EXPECT_EQ(checks.GetEntries()[0].mFlags, 4u);
    EXPECT_EQ(checks.GetEntries()[1].mFlags, 16u);
    EXPECT_NO_THROW(checks.Validate(NJobValidCheck::ALL_FLAGS));

    // 11 lies above the maximum of 10, so the parameter is now invalid. Mask 16 meets the second
    // entry alone, ALL_FLAGS meets both and reports the one added first, and mask 1 shares no bit
    // with 4 or 16, so nothing is tested.
    count.SetValue(11);
    EXPECT_EQ(JobTest::ThrownKey([&] { checks.Validate(16); }), "ERR_SHAPE_NOT_DEFINED");
    EXPECT_EQ(JobTest::ThrownKey([&] { checks.Validate(NJobValidCheck::ALL_FLAGS); }),
              "ERR_SHAPE_POINT_OUT_OF_RANGE");
    EXPECT_NO_THROW(checks.Validate(1));

    checks.Clear();
    EXPECT_EQ(checks.Size(), 0);
    EXPECT_NO_THROW(checks.Validate(NJobValidCheck::ALL_FLAGS));
}

TEST(JobValidCheck, ErrorCarriesTheOwnersTextTable)
{
    NUtils::NWLanguage owner(NJob::NJobText<NJob::NShape_Language>::ClassID());
    // Left without a value on purpose: a parameter in this state counts as invalid, and the mask
    // with all bits set lets Validate(4) reach it.
    NIntParam never;
    NJobValidCheck checks;
    checks.SetLanguage(&owner);
    checks.AddCheck(&never, 0xFFFFFFFF, "ERR_SHAPE_NOT_DEFINED");
    try {
        checks.Validate(4);
        FAIL() << "an invalid parameter passed";
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(error.ToString(), "NJob_NShape_ERR_SHAPE_NOT_DEFINED : The shape has an unknown trace format");
    }
}
