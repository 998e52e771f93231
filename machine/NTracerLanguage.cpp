/*
 * Fills a choice of eight languages, each item holding the translator's name for the language, a
 * flag icon and the language's enum value.
 */
#include "machine/NTracerLanguage.h"

NTracerLanguage::NTracerLanguage()
{
    using LANG = NUtils::NWTranslator::LANG;
    // A language added here also needs a case in GetIcon(), or its item gets an empty icon path.
    for (const LANG language : {LANG::ENGLISH, LANG::GERMAN, LANG::FRENCH, LANG::SPANISH, LANG::PORTUGUESE,
                                LANG::ITALIAN, LANG::CHINESE, LANG::JAPANESE}) {
        AddLanguage(language);
    }
    mCurrent.mName = "current";
}

std::string NTracerLanguage::GetIcon(NUtils::NWTranslator::LANG language)
{
    switch (language) {
    case NUtils::NWTranslator::ENGLISH:
        return "file://icons//EnglishFlag.svg";
    case NUtils::NWTranslator::FRENCH:
        return "file://icons//FrenchFlag.svg";
    case NUtils::NWTranslator::GERMAN:
        return "file://icons//GermanFlag.svg";
    case NUtils::NWTranslator::ITALIAN:
        return "file://icons//ItalianFlag.svg";
    case NUtils::NWTranslator::SPANISH:
        return "file://icons//SpanishFlag.svg";
    case NUtils::NWTranslator::PORTUGUESE:
        return "file://icons//PortugueseFlag.svg";
    case NUtils::NWTranslator::CHINESE:
        return "file://icons//ChineseFlag.svg";
    case NUtils::NWTranslator::JAPANESE:
        return "file://icons//JapaneseFlag.svg";
    default:
        return "";
    }
}

void NTracerLanguage::AddLanguage(NUtils::NWTranslator::LANG language)
{
    const std::string name = NUtils::NWTranslator::GetTranslator()->GetLanguageName(language).ToString();
    // For GERMAN the item carries the translator's text, the path of GermanFlag.svg and GERMAN as
    // an int, from which the language can be told again.
    mCurrent.AddItem(name, GetIcon(language), static_cast<int>(language));
}
