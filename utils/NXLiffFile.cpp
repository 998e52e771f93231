/*
 * Loads and saves the translations of one namespace as XLIFF, using XMLNode handles for the
 * document and two class maps for the texts. Both directions walk the source map, class by class
 * and key by key, and look up the counterpart, so a unit in the file that the source map lacks is
 * ignored. Read fills target slots that are still markers; Write builds a fresh document from both
 * maps and counts what is done and what is left.
 */
#include "utils/NXLiffFile.h"

#include "utils/NSystemTime.h"
#include "utils/XMLNode.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace NUtils {

namespace {

// A missing attribute arrives as null and equals nothing. Unlike XMLNode's name lookups this
// comparison respects case, so "Yes" does not count as "yes".
bool Equals(const char* value, const std::string& expected)
{
    return value != nullptr && expected == value;
}

} // namespace

NXLiffFile::NXLiffFile(const std::string& nameSpace, NWTranslatorClassMap* source, const std::string& sourceLanguage,
                       NWTranslatorClassMap* target, const std::string& targetLanguage)
    : mNameSpace(nameSpace), mSource(source), mSourceLanguage(sourceLanguage), mTarget(target),
      mTargetLanguage(targetLanguage)
{
    // A directory that cannot be created raises no exception here; it shows later as a non-zero
    // result from Write.
    std::error_code ignored;
    std::filesystem::create_directories("lang", ignored);
}

std::string NXLiffFile::GetFileName() const
{
    // Namespace "Menu" and language "de" give "lang/Menu.de.xliff", relative to the working
    // directory.
    return "lang/" + mNameSpace + "." + mTargetLanguage + ".xliff";
}

void NXLiffFile::Read()
{
    const XMLNode top = XMLNode::openFileHelper(GetFileName());
    if (top.isEmpty()) {
        return;
    }
    const XMLNode file = top.getChildNode("xliff").getChildNode("file");
    // These pointers reach into the parsed document and stay valid because the handles above keep
    // it alive.
    const char* sourceLanguage = file.getAttribute("source-language");
    const char* targetLanguage = file.getAttribute("target-language");
    const char* productName = file.getAttribute("product-name");
    if (file.isEmpty() || sourceLanguage == nullptr || targetLanguage == nullptr || productName == nullptr) {
        std::cout << "Error Loading " << mNameSpace << std::endl;
        return;
    }
    if (!Equals(productName, mNameSpace) || !Equals(sourceLanguage, "en") || !Equals(targetLanguage, mTargetLanguage)) {
        std::cout << "ERROR : The file doesn't contains expected data" << std::endl;
        std::printf("Project data:%s from:%s to:%s\n", mNameSpace.c_str(), "en", mTargetLanguage.c_str());
        std::fflush(stdout);
        return;
    }
    const XMLNode body = file.getChildNode("body");
    if (body.isEmpty()) {
        return;
    }
    for (const auto& [className, englishTexts] : mSource->mClasses) {
        NWTranslatorTextMap& translated = mTarget->mClasses[className];
        // Ids are matched without regard to case and the first match wins, so class names and keys
        // must differ in more than case to find their own entry.
        const XMLNode group = body.getChildNodeWithAttribute("group", "id", className.c_str());
        if (group.isEmpty()) {
            continue;
        }
        for (const auto& [key, english] : englishTexts) {
            if (english.IsMarker() || english.ToString().empty()) {
                continue;
            }
            const XMLNode unit = group.getChildNodeWithAttribute("trans-unit", "id", key.c_str());
            if (unit.isEmpty()) {
                continue;
            }
            const bool approved = Equals(unit.getAttribute("approved"), "yes");
            const XMLNode source = unit.getChildNode("source");
            if (source.isEmpty() || source.nText() == 0) {
                continue;
            }
            if (NWString::Normalise(source.getText()) != english.ToString()) {
                continue; // stale: the English text changed since the translation was made
            }
            const XMLNode target = unit.getChildNode("target");
            if (target.isEmpty()) {
                continue;
            }
            // Either mark is enough: approved="yes" whatever the state, or state="translated"
            // without approval. Write sets only the state, and its own files are read back through
            // that.
            if (!approved && !Equals(target.getAttribute("state"), "translated")) {
                continue;
            }
            // A slot that already holds a translation is kept, so the file never overrides it. A
            // blank target leaves the marker in place, and Write then counts the text as still
            // needing translation.
            NWString& slot = translated[key];
            if (!slot.IsMarker() || target.nText() == 0) {
                continue;
            }
            slot = NWString(target.getText());
        }
    }
}

int NXLiffFile::Write()
{
    XMLNode top = XMLNode::createXMLTopNode();
    // Attributes added to the top land in the XML declaration in call order, and XML demands
    // version before encoding there.
    top.addAttribute("version", "1.0");
    top.addAttribute("encoding", "UTF-8");
    XMLNode xliff = top.addChild("xliff");
    xliff.addAttribute("version", "1.0");
    XMLNode file = xliff.addChild("file");
    file.addAttribute("source-language", mSourceLanguage.c_str());
    file.addAttribute("target-language", mTargetLanguage.c_str());
    file.addAttribute("datatype", "plaintext");
    file.addAttribute("original", "messages");
    file.addAttribute("date", NSystemTime::GetCurrentTimes()->ToString(false).c_str());
    file.addAttribute("product-name", mNameSpace.c_str());
    // Created before the body so that it comes first in the file; its notes are added through this
    // handle once the loop has the totals.
    XMLNode header = file.addChild("header");
    XMLNode body = file.addChild("body");

    unsigned translatedCount = 0;
    unsigned needsTranslationCount = 0;
    for (const auto& [className, englishTexts] : mSource->mClasses) {
        XMLNode group = body.addChild("group");
        group.addAttribute("id", className.c_str());
        NWTranslatorTextMap& translated = mTarget->mClasses[className];
        for (const auto& [key, english] : englishTexts) {
            // Markers get no unit and enter neither total: five texts with one marker and three
            // translations give 3 translated and 1 needing translation.
            if (english.IsMarker()) {
                continue;
            }
            XMLNode unit = group.addChild("trans-unit");
            unit.addAttribute("id", key.c_str());
            unit.addChild("source").addText(english.c_str());
            const NWString& translation = translated[key];
            // The unit is left without a target element, which Read takes as nothing to load.
            if (translation.IsMarker() || translation.ToString().empty()) {
                ++needsTranslationCount;
                continue;
            }
            XMLNode target = unit.addChild("target");
            target.addAttribute("state", "translated");
            target.addText(translation.c_str());
            ++translatedCount;
        }
    }
    // The longer note has 26 characters before its number, so ten digits and the terminator still
    // fit.
    char note[64];
    std::snprintf(note, sizeof note, "Translated count = %u", translatedCount);
    header.addChild("note").addText(note);
    std::snprintf(note, sizeof note, "Needs translation count = %u", needsTranslationCount);
    header.addChild("note").addText(note);
    return top.writeToFile(GetFileName());
}

} // namespace NUtils
