/*
 * Builds a menu page of nine tiles out of one constant table. The constructor first gives its base
 * the language class, whose DefineText fills the texts by key, and then CreatePage turns each
 * table row into a page-change command and stores it through the row's own button setter. The
 * finished menu is handed to the page record last.
 */
#include "pages/PageMaintenance.h"

#include "cycle/CycleText.h"
#include "hmi/NUxField.h"
#include "pages/PageMaintenance_Language.h"

void PageMaintenance_Language::DefineText()
{
    SetText("Verification", "Verification");
    SetText("Counters", "Counters");
    SetText("Backup", "Backup & Restore");
    SetText("Calibration", "Calibration");
    SetText("Diagnostic", "Diagnostic");
    SetText("Logs", "Logs");
    SetText("Support", "Support");
    SetText("AdvCalibration", "Adv. Calibration");
    SetText("SW_UPDATE", "Software Update");
}

namespace {

constexpr const char* MANUAL_ICON = "file://icons/manual.svg";
constexpr const char* MAINTENANCE_ICON = "file://icons/maintenance.svg";

struct Tile {
    // The setter is held as a pointer to member, so the row itself fixes the tile's slot and the
    // loop needs no switch. Two rows with the same setter would overwrite each other.
    void (UxPageMenu::*setButton)(const UxCommand&);
    const char* labelKey;
    const char* pageId;
    const char* icon;
    // False leaves the command's visible field unset instead of writing false; in the table,
    // Verification and Logs are the two rows that set it.
    bool visible;
};

const Tile TILES[] = {
    {&UxPageMenu::__set_button1, "Verification", "verification", MANUAL_ICON, true},
    {&UxPageMenu::__set_button2, "Counters", "counters", MAINTENANCE_ICON, false},
    {&UxPageMenu::__set_button3, "Backup", "backup", MAINTENANCE_ICON, false},
    {&UxPageMenu::__set_button4, "Calibration", "calibration", MANUAL_ICON, false},
    {&UxPageMenu::__set_button5, "Diagnostic", "diagnostic", MANUAL_ICON, false},
    {&UxPageMenu::__set_button6, "Logs", "logs", MAINTENANCE_ICON, true},
    {&UxPageMenu::__set_button7, "AdvCalibration", "advcalibration", MAINTENANCE_ICON, false},
    {&UxPageMenu::__set_button8, "Support", "support", MAINTENANCE_ICON, false},
    {&UxPageMenu::__set_button9, "SW_UPDATE", "update", MANUAL_ICON, false},
};

} // namespace

PageMaintenance::PageMaintenance() : NWLanguage(CycleText::ClassOf<PageMaintenance_Language>())
{
    CreatePage();
}

void PageMaintenance::CreatePage()
{
    __set_id(PAGE_ID);
    UxPageMenu menu;
    for (const Tile& tile : TILES) {
        UxCommand command;
        command.__set_commandType(UxCommandType::CHANGE_PAGE);
        // The label key has to match a key in DefineText exactly, as it is looked up by its text.
        command.__set_label(NUxField::String(GetTranslatedText(tile.labelKey).ToString()));
        command.__set_newPageId(tile.pageId);
        command.__set_iconNormal(NUxField::String(tile.icon));
        command.__set_iconDisabled(NUxField::String(tile.icon));
        command.__set_iconRunning(NUxField::String(tile.icon));
        command.__set_iconTouched(NUxField::String(tile.icon));
        if (tile.visible) {
            command.__set_visible(NUxField::Bool(true));
        }
        (menu.*tile.setButton)(command);
    }
    __set_pageMenu(menu);
}
