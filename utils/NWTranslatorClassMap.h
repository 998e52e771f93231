#pragma once

#include "utils/NWString.h"

#include <map>
#include <string>

namespace NUtils {

// The texts of one class: key to text.
using NWTranslatorTextMap = std::map<std::string, NWString>;

// The texts of one namespace in one language, with the flag that its translation
// file has been read (set once, never cleared).
struct NWTranslatorClassMap {
    std::map<std::string, NWTranslatorTextMap> mClasses;
    bool mLoaded = false;
};

} // namespace NUtils
