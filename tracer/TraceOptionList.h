#pragma once

#include "params/NUIListParam.h"
#include "utils/NWLanguage.h"

#include <initializer_list>
#include <utility>

// Fills a trace-option list with (core code, text key) items labelled in the
// owner's text table.
namespace TraceOptionList {

void Fill(NUIListParam& list, const NUtils::NWLanguage& texts, std::initializer_list<std::pair<int, const char*>> items);

} // namespace TraceOptionList
