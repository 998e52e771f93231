/*
 * Looks up a class's text by key in the operator's current language.
 */
#include "utils/NWLanguage.h"

#include "utils/NWTranslator.h"

namespace NUtils {

NWString NWLanguage::GetTranslatedText(const char* key) const
{
    return NWTranslator::GetTranslator()->GetText(NWStringID(&mClassID, key), NWTranslator::GetCurrentLanguage());
}

} // namespace NUtils
