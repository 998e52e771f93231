/*
 * Builds the spiral block, whose method labels come from the text table that SpiralClass loads
 * before the constructor body asks for them.
 */
#include "process/NMaterialSpiralSettings.h"

#include "process/NMaterialSpiralSettings_Language.h"

namespace {

const NUtils::NWClassID& SpiralClass()
{
    static const NUtils::NWClassID id("NTool", "NMaterialSpiralSettings");
    // The static initialiser runs once per process, so later blocks reuse the loaded texts.
    static const bool loaded = [] {
        NMaterialSpiralSettings_Language table;
        table.LoadText();
        return true;
    }();
    (void)loaded;
    return id;
}

} // namespace

NMaterialSpiralSettings::NMaterialSpiralSettings()
    : NMaterialSettings("SpiralSettings"), NUtils::NWLanguage(SpiralClass())
{
    InitDouble(mFeed, 0.001, 0.001, 20, "feed", UNIT_MM, "Feed", 3);
    InitDouble(mSpeed, 0.1, 0.1, 15, "speed", UNIT_M_PER_MIN, "Speed");
    // Kept in locals because the list items below hold bare pointers into these strings, which
    // must live until InitList returns.
    const std::string standard = GetTranslatedText("STANDARD").ToString();
    const std::string zDirection = GetTranslatedText("Z-DIRECTION").ToString();
    const std::string stepping = GetTranslatedText("STEPPING").ToString();
    const std::string twoPhase = GetTranslatedText("2_PHASE").ToString();
    const std::string carving = GetTranslatedText("CARVING").ToString();
    // Only the standard and the two-phase spiral can be chosen.
    InitList(mMethod, "method",
             {{"?", UNKNOWN, false},
              {standard.c_str(), STANDARD, true},
              {zDirection.c_str(), Z_DIRECTION, false},
              {stepping.c_str(), STEPPING, false},
              {twoPhase.c_str(), TWO_PHASE, true},
              {carving.c_str(), CARVING, false}},
             UNKNOWN, "Spiral Method");
    // The method goes first in the group although it is declared last in the class.
    mGroup.Add(&mMethod);
    mGroup.Add(&mFeed);
    mGroup.Add(&mSpeed);
}
