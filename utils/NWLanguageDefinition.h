#pragma once

#include "utils/NWClassID.h"

namespace NUtils {

// Base of every text table, named after its owner with the suffix _Language. The
// table lists the owner's English texts in DefineText(); LoadText() defines them in
// the text store once per program run.
class NWLanguageDefinition {
public:
    NWLanguageDefinition(std::string nameSpace, std::string className);

    void LoadText();
    const NWClassID& GetClassID() const { return mClassID; }

protected:
    virtual void DefineText() = 0;
    void SetText(const char* key, const char* englishText);

private:
    friend class NWTranslator;
    NWClassID mClassID;
};

} // namespace NUtils
