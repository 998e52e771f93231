/*
 * Adds one list entry per item, in the given order, labelled with its key's translated text.
 */
#include "tracer/TraceOptionList.h"

namespace TraceOptionList {

void Fill(NUIListParam& list, const NUtils::NWLanguage& texts, std::initializer_list<std::pair<int, const char*>> items)
{
    for (const auto& [id, key] : items) {
        list.AddItem(texts.GetTranslatedText(key).ToString(), "", id, true);
    }
}

} // namespace TraceOptionList
