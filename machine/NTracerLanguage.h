#pragma once

#include "params/NSetupAddress.h"
#include "params/NUIListParam.h"
#include "utils/NWTranslator.h"

// The operator's UI language: the list "current" of the offered languages, stored
// at "language.xml:/language/". Korean and Greek are not offered.
class NTracerLanguage {
public:
    // The eight offered languages, English first and selected.
    NTracerLanguage();
    virtual ~NTracerLanguage() = default;
    NTracerLanguage(const NTracerLanguage&) = delete;
    NTracerLanguage& operator=(const NTracerLanguage&) = delete;

    // Appends one language with the translator's name for it and its flag.
    void AddLanguage(NUtils::NWTranslator::LANG language);
    // The flag file of a language; empty for one without a flag.
    static std::string GetIcon(NUtils::NWTranslator::LANG language);

    NSetupAddress mAddress{"language.xml:/language/"};
    NUIListParam mCurrent;
};
