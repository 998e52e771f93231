#pragma once

#include "utils/NWTranslatorClassMap.h"

#include <string>

namespace NUtils {

// One translation file, "lang/" + namespace + "." + language code + ".xliff".
// Lives only during one load or export; the maps belong to the text store.
class NXLiffFile {
public:
    NXLiffFile(const std::string& nameSpace, NWTranslatorClassMap* source, const std::string& sourceLanguage,
               NWTranslatorClassMap* target, const std::string& targetLanguage);

    std::string GetFileName() const;

    // Takes the file's valid translations into the target map; a unit that is stale,
    // unapproved or empty is skipped. Problems with the file are printed, never thrown.
    void Read();
    // Writes every English text of the namespace with the known translations.
    // Returns the XML kit's result: 0 on success.
    int Write();

private:
    std::string mNameSpace;
    NWTranslatorClassMap* mSource;
    std::string mSourceLanguage;
    NWTranslatorClassMap* mTarget;
    std::string mTargetLanguage;
};

} // namespace NUtils
