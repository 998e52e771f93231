/*
 * Brings texts into their stored form: cut at the first NUL, line breaks turned into blanks, outer
 * blanks removed. NWStringID passes its keys through Normalise too, so keys and texts follow one
 * rule.
 */
#include "utils/NWString.h"

namespace NUtils {

const char* const NWString::NO_MESSAGE = "(NO MESSAGE DEFINED)";

// Null becomes an empty text that counts as defined, not the marker.
NWString::NWString(const char* text)
{
    SetText(text != nullptr ? text : "");
}

void NWString::SetText(std::string text)
{
    // A text ends at its first NUL byte.
    text.resize(std::char_traits<char>::length(text.c_str()));
    mText = Normalise(std::move(text));
    mIsMarker = false;
}

void NWString::ChangeNewLineToSpace(std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The pair counts as one break, so "a\r\nb" gives "a b"; a CR without LF is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            result += ' ';
            ++i;
        } else if (text[i] == '\n') {
            result += ' ';
        } else {
            result += text[i];
        }
    }
    text.swap(result);
}

std::string NWString::Normalise(std::string text)
{
    ChangeNewLineToSpace(text);
    const size_t last = text.find_last_not_of(' ');
    if (last == std::string::npos) {
        return {};
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

} // namespace NUtils
