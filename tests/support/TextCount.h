#pragma once

#include <cstddef>
#include <string>

namespace ZandorTest {

// How often part stands in text, the occurrences not overlapping: how many lines of
// a kind a log or a console got.
inline std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

} // namespace ZandorTest
