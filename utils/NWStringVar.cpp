/*
 * Keeps named values by type and puts them into a text in place of their markers. The variables
 * are applied one after another to the same string, so a value put in earlier may hold a marker
 * that a later variable replaces.
 */
#include "utils/NWStringVar.h"

#include <cstdio>

namespace NUtils {

namespace {

// Each hit is replaced once; the search goes on after the inserted value, so a value
// holding its own marker is not expanded again.
void ReplaceMarker(std::string& text, const std::string& name, const std::string& value)
{
    const std::string marker = "%" + name + "%";
    size_t position = text.find(marker);
    while (position != std::string::npos) {
        text.replace(position, marker.size(), value);
        position = text.find(marker, position + value.size());
    }
}

} // namespace

NWStringVar::NWStringVar(std::string name, std::string value)
{
    Set(std::move(name), std::move(value));
}

void NWStringVar::Set(std::string name, std::string value)
{
    // Setting a name again replaces its value in this map; the same name in the other maps stays.
    mTexts[std::move(name)] = std::move(value);
}

void NWStringVar::Set(std::string name, double value)
{
    mDoubles[std::move(name)] = value;
}

void NWStringVar::Set(std::string name, int value)
{
    mIntegers[std::move(name)] = value;
}

std::string NWStringVar::ReplaceVariables(const std::string& text) const
{
    std::string result = text;
    // With A = "%B%" and B = "7", the text "%A%" becomes "%B%" and then "7", because A comes
    // before B.
    for (const auto& [name, value] : mTexts) {
        ReplaceMarker(result, name, value);
    }
    for (const auto& [name, value] : mDoubles) {
        char formatted[64];
        std::snprintf(formatted, sizeof formatted, "%0.4f", value);
        ReplaceMarker(result, name, formatted);
    }
    for (const auto& [name, value] : mIntegers) {
        ReplaceMarker(result, name, std::to_string(value));
    }
    return result;
}

} // namespace NUtils
