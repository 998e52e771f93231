/*
 * Compares and remembers the text under the lock, then strips trailing line ends from a copy
 * outside it; a text of line ends alone gives an empty line.
 */
#include "utils/NChangedText.h"

std::optional<std::string> NChangedText::Take(const std::string& text)
{
    {
        const std::lock_guard<std::mutex> hold(mLock);
        if (text == mLast) {
            return std::nullopt;
        }
        mLast = text;
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}
