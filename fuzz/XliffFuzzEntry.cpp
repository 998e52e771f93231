/*
 * Hands arbitrary bytes to the XLIFF reader as the German texts of a small English page, exports
 * what was read, and requires the export to read back with the same translations. The seeds are
 * built on the same English table, so they carry the keys that the fuzzed files are matched
 * against. Files go below the current working folder, which the caller must have chosen
 * beforehand.
 */
#include "fuzz/XliffFuzzEntry.h"

#include "fuzz/FuzzSupport.h"
#include "utils/NWString.h"
#include "utils/NWTranslatorClassMap.h"
#include "utils/NXLiffFile.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace {

using NUtils::NWString;
using NUtils::NWTranslatorClassMap;

// The English texts of a page, as its text table defines them.
NWTranslatorClassMap English()
{
    NWTranslatorClassMap english;
    auto& page = english.mClasses["PageHome"];
    const std::pair<const char*, const char*> texts[] = {
        {"TITLE", "Home"},           {"START", "Start the cycle"},    {"STOP", "Stop"},
        {"STALE", "New English"},    {"DUP", "Twice"},                {"MULTI", "Two\n lines"},
        {"EMPTY", "Empty target"},   {"NOSOURCE", "No source"},       {"VAR", "Value %VAL%"},
    };
    for (const auto& [key, text] : texts) {
        page[key] = NWString(text);
    }
    // The same key and text as in PageHome: the two stay apart in Translations by class name, as
    // "PageHome/TITLE" and "Other/TITLE".
    english.mClasses["Other"]["TITLE"] = NWString("Home");
    return english;
}

// The translations that a reader takes: neither markers nor empty texts.
std::map<std::string, std::string> Translations(const NWTranslatorClassMap& map)
{
    std::map<std::string, std::string> texts;
    for (const auto& [className, keys] : map.mClasses) {
        for (const auto& [key, text] : keys) {
            if (!text.IsMarker() && !text.ToString().empty()) {
                texts[className + "/" + key] = text.ToString();
            }
        }
    }
    return texts;
}

} // namespace

void ZandorFuzz::XliffFuzzOne(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    NWTranslatorClassMap english = English();
    NWTranslatorClassMap german;
    NUtils::NXLiffFile file("ZDR", &english, "en", &german, "de");
    WriteFile(file.GetFileName(), bytes);
    file.Read();
    const std::map<std::string, std::string> read = Translations(german);
    if (file.Write() != 0) {
        return;
    }
    // Starts empty, so a text found here can come only from the exported file and not from the
    // first read.
    NWTranslatorClassMap again;
    NUtils::NXLiffFile exported("ZDR", &english, "en", &again, "de");
    exported.Read();
    if (Translations(again) != read) {
        Fail("an exported translation file reads back with other texts");
    }
}

void ZandorFuzz::XliffSeeds(const std::string& folder)
{
    NWTranslatorClassMap english = English();
    NWTranslatorClassMap german;
    auto& page = german.mClasses["PageHome"];
    page["TITLE"] = NWString("Startseite");
    page["START"] = NWString("Zyklus starten");
    page["MULTI"] = NWString("Zwei Zeilen");
    page["VAR"] = NWString("Wert %VAL%");
    NUtils::NXLiffFile file("ZDR", &english, "en", &german, "de");
    file.Write();
    // copy_file throws when the target exists, so folder must not hold these seeds yet. The copy
    // comes before the second export, which has the same name and languages.
    std::filesystem::copy_file(file.GetFileName(), folder + "/ZDR.de.xliff");
    NWTranslatorClassMap none;
    NUtils::NXLiffFile empty("ZDR", &english, "en", &none, "de");
    empty.Write();
    std::filesystem::copy_file(empty.GetFileName(), folder + "/ZDR.de.untranslated.xliff");
}
