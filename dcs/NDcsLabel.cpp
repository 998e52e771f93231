/*
 * Brings record labels to one form, outer blanks removed and a to z raised to upper case, so that
 * matching comes down to string equality. Set keeps the raw text beside that form.
 */
#include "dcs/NDcsLabel.h"

#include <algorithm>

std::string NDcsLabel::Normalise(const std::string& text)
{
    std::string label = Trim(text);
    for (char& c : label) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return label;
}

bool NDcsLabel::IsNormalised(const std::string& text)
{
    // Empty text skips this test, since front() and back() need a character, and counts as
    // normalised.
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

void NDcsLabel::Set(const std::string& text)
{
    Set(text.data(), text.size());
}

void NDcsLabel::Set(const char* data, size_t length)
{
    mText.assign(data, length);
    size_t begin = 0;
    size_t end = length;
    // For " ab " the loops stop at begin 1 and end 3, giving AB; spaces alone give an empty label.
    while (begin < end && data[begin] == ' ') {
        ++begin;
    }
    while (end > begin && data[end - 1] == ' ') {
        --end;
    }
    mLabel.assign(data + begin, end - begin);
    for (char& c : mLabel) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

bool NDcsLabel::Is(const std::string& text) const
{
    // Most callers pass the label as it is stored: compare without building a copy.
    if (text == mLabel) {
        return true;
    }
    return Normalise(text) == mLabel;
}
