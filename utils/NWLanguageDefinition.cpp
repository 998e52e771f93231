/*
 * Passes a class's English texts to the text store under that class's id.
 */
#include "utils/NWLanguageDefinition.h"

#include "utils/NWTranslator.h"

namespace NUtils {

NWLanguageDefinition::NWLanguageDefinition(std::string nameSpace, std::string className)
    : mClassID(std::move(nameSpace), std::move(className))
{
}

// The store calls back into DefineText, and only while the class has no entries.
void NWLanguageDefinition::LoadText()
{
    NWTranslator::GetTranslator()->DefineTable(*this);
}

void NWLanguageDefinition::SetText(const char* key, const char* englishText)
{
    NWTranslator::GetTranslator()->SetEnglishText(NWStringID(&mClassID, key), englishText);
}

} // namespace NUtils
