#pragma once

#include "utils/NWStringIdVar.h"
#include "utils/NWTranslatorClassMap.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace NUtils {

class NWLanguageDefinition;

// The text store: the English tables of every class and their translations into
// nine further languages, read lazily from one XLIFF file per namespace and
// language. Lookups never fail: a missing translation reads "#" + English + "#",
// an undefined text "MSG_ID#" + its id.
class NWTranslator {
public:
    enum LANG {
        ENGLISH = 0,
        FRENCH = 1,
        GERMAN = 2,
        ITALIAN = 3,
        SPANISH = 4,
        PORTUGUESE = 5,
        CHINESE = 6,
        KOREAN = 7,
        GREEK = 8,
        JAPANESE = 9,
    };
    static constexpr int LANGUAGE_COUNT = 10;

    static NWTranslator* GetTranslator();
    // Forgets the namespace's tables and translations and goes back to English: its
    // classes define their tables again and its files are read again, as in a new
    // program run. For tests of the store, in namespaces of their own: a class that
    // defines its table once per run would lose its texts.
    static void ForgetNameSpace(const std::string& nameSpace);
    // Brings the store back to where a run starts, for the test programs, whose every
    // test starts from that state: no translation read, no entry a lookup added,
    // English. The English tables the classes defined stay, as they would in a run.
    // The generation moves on rather than back, so that texts kept under an earlier
    // generation are never taken for current ones.
    static void ResetTables();

    NWString GetText(const NWStringID& id, LANG language);
    NWString GetText(const NWStringIdVar& message, LANG language);
    // Reads the translation file of (namespace, language) once per program run.
    void Load(const std::string& nameSpace, LANG language);
    // Rewrites the translation file of (namespace, language) for translators, keeping
    // the file's valid translations. Language 0 only marks English as loaded.
    void WriteXliff(const std::string& nameSpace, LANG language);

    NWString GetLanguageName(LANG language);

    // Moves on whenever a table or a translation may change, so that a text kept from
    // before may differ from a lookup now: what keeps texts compares it.
    static uint64_t TablesGeneration() { return mGeneration.load(); }

    // The language the operator's texts are shown in; English until the machine sets
    // the one its setting chose.
    static LANG GetCurrentLanguage() { return mCurrentLanguage.load(); }
    static void SetCurrentLanguage(LANG language) { mCurrentLanguage.store(language); }

    // Used by the text tables only.
    void DefineTable(NWLanguageDefinition& table);
    void SetEnglishText(const NWStringID& id, const char* englishText);

    virtual ~NWTranslator() = default;

    static const char* const mLanguageID[LANGUAGE_COUNT];

private:
    NWTranslator();

    NWTranslatorClassMap& ClassMap(LANG language, const std::string& nameSpace);

    static std::unique_ptr<NWTranslator> mInstance;
    static std::atomic<uint64_t> mGeneration;
    static std::atomic<LANG> mCurrentLanguage;

    // Lookups come from every thread and insert entries; a lookup may load a file and
    // recurse into the English text, hence a recursive lock.
    std::recursive_mutex mLock;
    std::map<std::string, NWTranslatorClassMap> mTexts[LANGUAGE_COUNT];
    std::map<int, NWString> mLanguageNames;
};

} // namespace NUtils
