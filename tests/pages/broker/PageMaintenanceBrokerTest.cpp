// The maintenance menu as the UX server receives it.
#include "pages/PageMaintenance.h"
#include "tests/pages/broker/ServicePagesOnBroker.h"

#include <gtest/gtest.h>

namespace {

using PageMaintenanceOnBroker = ServicePagesBroker::ServicePagesOnBroker;

TEST_F(PageMaintenanceOnBroker, NineTilesEachChangeToTheirPage)
{
    PageMaintenance page;
    Connect();
    const UxPage published = Published(page);

    EXPECT_EQ(published.id, "maintenance");
    ASSERT_TRUE(published.__isset.pageMenu);
    // A page record can carry several kinds of content, so the menu being set is not enough: the
    // other kinds must be absent too.
    EXPECT_FALSE(published.__isset.pageHome || published.__isset.pageSimpleCycle || published.__isset.pageDataTree ||
                 published.__isset.pageMessage || published.__isset.pageCustom || published.__isset.pageBirdView);
    EXPECT_FALSE(published.__isset.header || published.__isset.disableBackBtn);

    const UxPageMenu& menu = published.pageMenu;
    EXPECT_TRUE(menu.__isset.button3 && menu.__isset.button4 && menu.__isset.button5 && menu.__isset.button6 &&
                menu.__isset.button7 && menu.__isset.button8 && menu.__isset.button9);
    // The last column says whether the record carries the visible field at all, not whether the
    // tile is shown: for Counters, false means only that the field is left unset.
    struct Tile {
        const UxCommand* button;
        const char* label;
        const char* page;
        const char* icon;
        bool visible;
    };
    const char* manual = "file://icons/manual.svg";
    const char* maintenance = "file://icons/maintenance.svg";
    const Tile tiles[] = {
        {&menu.button1, "Verification", "verification", manual, true},
        {&menu.button2, "Counters", "counters", maintenance, false},
        {&menu.button3, "Backup & Restore", "backup", maintenance, false},
        {&menu.button4, "Calibration", "calibration", manual, false},
        {&menu.button5, "Diagnostic", "diagnostic", manual, false},
        {&menu.button6, "Logs", "logs", maintenance, true},
        {&menu.button7, "Adv. Calibration", "advcalibration", maintenance, false},
        {&menu.button8, "Support", "support", maintenance, false},
        {&menu.button9, "Software Update", "update", manual, false},
    };
    // The scoped trace adds the target page to each failure, since all nine tiles run through the
    // same checks.
    for (const Tile& tile : tiles) {
        SCOPED_TRACE(tile.page);
        const UxCommand& button = *tile.button;
        EXPECT_EQ(button.commandType, UxCommandType::CHANGE_PAGE);
        EXPECT_EQ(button.label.value, tile.label);
        // The label and, further down, the icons carry plain values without a URI, so no later
        // value can be sent to them by address.
        EXPECT_FALSE(button.label.__isset.value_URI);
        EXPECT_EQ(button.newPageId, tile.page);
        for (const UxString* icon : {&button.iconNormal, &button.iconDisabled, &button.iconRunning, &button.iconTouched}) {
            EXPECT_EQ(icon->value, tile.icon);
            EXPECT_FALSE(icon->__isset.value_URI);
        }
        EXPECT_TRUE(button.__isset.iconNormal && button.__isset.iconDisabled && button.__isset.iconRunning &&
                    button.__isset.iconTouched);
        // A page change needs only newPageId; a value URI, event or value data would belong to a
        // button that writes a value.
        EXPECT_FALSE(button.__isset.value_URI || button.__isset.eventId || button.__isset.valueData);
        // Compares presence first; the value is read only where the field was sent, as for
        // Verification and Logs.
        EXPECT_EQ(button.__isset.visible, tile.visible);
        if (tile.visible) {
            EXPECT_TRUE(button.visible.value);
        }
        // These two are checked by value alone, so the test holds whether the field was sent as
        // false or left at its default.
        EXPECT_FALSE(button.running.value);
        EXPECT_FALSE(button.disable.value);
        EXPECT_EQ(button.bgColor.value, "bg-white");
    }
}

} // namespace
