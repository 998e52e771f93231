/*
 * Holds the texts by language, namespace, class and key, and answers lookups from them. Classes
 * put their English texts in through DefineTable; a translation is read when a lookup first needs
 * its namespace in that language. The tables are shared by all threads and used under mLock,
 * whereas the generation and the current language are atomics that can be read without it. Changes
 * to the tables move the generation on while the lock is held, so a lookup made after seeing the
 * new number waits for the change to finish.
 */
#include "utils/NWTranslator.h"

#include "utils/NWLanguageDefinition.h"
#include "utils/NXLiffFile.h"

#include <iterator>

namespace NUtils {

std::unique_ptr<NWTranslator> NWTranslator::mInstance;
// Changing the current language does not move this on, so a text kept by a caller depends on the
// language as well as on the generation.
std::atomic<uint64_t> NWTranslator::mGeneration{0};
std::atomic<NWTranslator::LANG> NWTranslator::mCurrentLanguage{NWTranslator::ENGLISH};
// Indexed by LANG, so the order must match the enum; the ids are handed to the translation file.
const char* const NWTranslator::mLanguageID[LANGUAGE_COUNT] = {"en", "fr", "de", "it", "es",
                                                               "pt", "zh", "ko", "el", "jp"};

NWTranslator* NWTranslator::GetTranslator()
{
    static std::once_flag created;
    std::call_once(created, [] { mInstance.reset(new NWTranslator()); });
    return mInstance.get();
}

void NWTranslator::ForgetNameSpace(const std::string& nameSpace)
{
    NWTranslator* translator = GetTranslator();
    const std::lock_guard<std::recursive_mutex> hold(translator->mLock);
    for (auto& texts : translator->mTexts) {
        texts.erase(nameSpace);
    }
    ++mGeneration;
    mCurrentLanguage = ENGLISH;
}

void NWTranslator::ResetTables()
{
    NWTranslator* translator = GetTranslator();
    const std::lock_guard<std::recursive_mutex> hold(translator->mLock);
    // Clearing a language also drops its mLoaded flags, so the next lookup reads the files again.
    for (int language = ENGLISH + 1; language < LANGUAGE_COUNT; ++language) {
        translator->mTexts[language].clear();
    }
    // The English tables stay: a class defines its table once per run, and most keep
    // only the class id afterwards and never define it again. What lookups added (a
    // marker for a key no table defined) goes, so a table looked up before it was
    // defined can still be defined.
    auto& english = translator->mTexts[ENGLISH];
    for (auto space = english.begin(); space != english.end();) {
        auto& classes = space->second.mClasses;
        for (auto table = classes.begin(); table != classes.end();) {
            NWTranslatorTextMap& texts = table->second;
            for (auto text = texts.begin(); text != texts.end();) {
                // Erasing returns the next entry, which keeps the walk valid. A text defined as
                // empty is not a marker and stays.
                text = text->second.IsMarker() ? texts.erase(text) : std::next(text);
            }
            table = texts.empty() ? classes.erase(table) : std::next(table);
        }
        space = classes.empty() ? english.erase(space) : std::next(space);
    }
    ++mGeneration;
    mCurrentLanguage = ENGLISH;
}

NWTranslator::NWTranslator()
{
    // In the order of LANG, like mLanguageID.
    static const char* const names[LANGUAGE_COUNT] = {
        "English (US)", "Français", "Deutsch", "Italiano", "Español",
        "Português",    "中國",     "Korean",  "ελληνικά", "日本語"};
    for (int language = 0; language < LANGUAGE_COUNT; ++language) {
        mLanguageNames[language] = NWString(names[language]);
    }
}

// Creates an empty, unloaded entry for a new namespace. The caller must hold mLock, and the
// language must be below LANGUAGE_COUNT because it indexes an array. The reference survives later
// insertions, since a std::map does not move its elements.
NWTranslatorClassMap& NWTranslator::ClassMap(LANG language, const std::string& nameSpace)
{
    return mTexts[language][nameSpace];
}

NWString NWTranslator::GetLanguageName(LANG language)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mLanguageNames[language];
}

void NWTranslator::DefineTable(NWLanguageDefinition& table)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    const NWClassID& id = table.GetClassID();
    NWTranslatorClassMap& english = ClassMap(ENGLISH, id.GetNameSpace());
    english.mLoaded = true;
    // One entry is enough to make the class count as defined, even a marker left by an earlier
    // lookup. DefineText comes back through SetEnglishText and takes the lock again on this
    // thread.
    if (english.mClasses[id.GetClassName()].empty()) {
        table.DefineText();
    }
}

void NWTranslator::SetEnglishText(const NWStringID& id, const char* englishText)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    NWTranslatorClassMap& english = ClassMap(ENGLISH, id.GetNameSpace());
    english.mLoaded = true;
    english.mClasses[id.GetClassName()][id.GetKey()] = NWString(englishText);
    ++mGeneration;
}

NWString NWTranslator::GetText(const NWStringID& id, LANG language)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    NWTranslatorClassMap& classes = ClassMap(language, id.GetNameSpace());
    if (!classes.mLoaded) {
        Load(id.GetNameSpace(), language);
    }
    // An unknown key is inserted here as a marker. The reference stays valid during the English
    // lookup below, which may insert entries of its own.
    const NWString& stored = classes.mClasses[id.GetClassName()][id.GetKey()];

    NWString result;
    // The recursion ends after one step, because English does not recurse. A missing French text
    // for "Unknown error." reads "#Unknown error.#"; if English lacks it too, the result is
    // "#MSG_ID#" + id + "#".
    if (language != ENGLISH && stored.IsMarker()) {
        result = NWString("#" + GetText(id, ENGLISH).ToString() + "#");
    } else {
        result = stored;
    }
    if (result.ToString() == NWString::NO_MESSAGE) {
        result = NWString("MSG_ID#" + id.ToString());
    }
    return result;
}

NWString NWTranslator::GetText(const NWStringIdVar& message, LANG language)
{
    const NWString text = GetText(message.GetId(), language);
    // The result is normalised again after the variables are in, so line breaks inside a value
    // become blanks too.
    return NWString(message.ReplaceVariables(text.ToString()));
}

// The check of mLoaded is made in GetText, not here: a direct call for a translation, as from
// WriteXliff, reads the file again.
void NWTranslator::Load(const std::string& nameSpace, LANG language)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    NWTranslatorClassMap& english = ClassMap(ENGLISH, nameSpace);
    NWTranslatorClassMap& target = ClassMap(language, nameSpace);
    if (language == ENGLISH) {
        english.mLoaded = true;
        return;
    }
    NXLiffFile file(nameSpace, &english, mLanguageID[ENGLISH], &target, mLanguageID[language]);
    file.Read();
    // Read at most once per run, whatever the file held.
    target.mLoaded = true;
    ++mGeneration;
}

void NWTranslator::WriteXliff(const std::string& nameSpace, LANG language)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    // Reading comes first, so that the translations already in the file are in the store before it
    // is rewritten.
    Load(nameSpace, language);
    if (language == ENGLISH) {
        return;
    }
    NXLiffFile file(nameSpace, &ClassMap(ENGLISH, nameSpace), mLanguageID[ENGLISH], &ClassMap(language, nameSpace),
                    mLanguageID[language]);
    file.Write();
    ++mGeneration;
}

} // namespace NUtils
