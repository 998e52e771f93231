#pragma once

#include "utils/NWClassID.h"
#include "utils/NWString.h"

namespace NUtils {

// The handle on a class's text table, a base of every class with operator texts.
class NWLanguage {
public:
    explicit NWLanguage(const NWClassID& classId) : mClassID(classId) {}
    NWLanguage(const NWLanguage&) = default;
    NWLanguage& operator=(const NWLanguage&) = default;
    virtual ~NWLanguage() = default;

    // The text of (this table, key) in the current language, with the store's fallbacks.
    NWString GetTranslatedText(const char* key) const;
    const NWClassID& GetClassID() const { return mClassID; }

private:
    NWClassID mClassID;
};

} // namespace NUtils
