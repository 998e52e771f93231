/*
 * Reads record values as numbers or single characters without ever reporting an error: text that
 * does not fit gives 0. The integer reader demands that the whole text be a number, while the
 * float reader takes the longest leading number and ignores the rest, so "12mm" is 0 as an integer
 * and 12.0 as a float.
 */
#include "dcs/NDcsFieldValue.h"

#include <climits>
#include <cstdlib>

const std::string NDcsFieldValue::mUnknownData = "?";

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the longest leading decimal number of text, 0 when there is none.
// strtod alone would also take "inf", "nan" and hexadecimal forms, which no DCS
// peer means and which would put non-numbers into job values.
size_t DecimalPrefixLength(const std::string& text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // A lone sign or point is no number; "5." and ".5" are, since digits on either side of the
    // point count.
    if (digits == 0) {
        return 0;
    }
    // The exponent belongs to the number only when a digit follows it: "2.5e+" has length 3 and
    // reads as 2.5, "2.5e+1" has length 6.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) {
                ++j;
            }
            i = j;
        }
    }
    return i;
}

} // namespace

NDcsFieldValue::NDcsFieldValue(const std::string& text) : mValue(Trim(text))
{
}

NDcsFieldValue NDcsFieldValue::Raw(std::string bytes)
{
    // The private default constructor is used because the public text constructor would trim the
    // bytes.
    NDcsFieldValue value;
    value.mValue = std::move(bytes);
    return value;
}

int NDcsFieldValue::TextToInt(const std::string& text)
{
    if (text.empty()) {
        return 0;
    }
    size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) {
        return 0;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            return 0;
        }
        // Digits stop being added once the value is past the 32-bit range, so a long digit string
        // cannot overflow the 64-bit value. The loop still runs on, because a later non-digit must
        // turn the result into 0. The bound is INT_MAX + 1 so that "-2147483648" comes out
        // exactly.
        if (value <= static_cast<long long>(INT_MAX) + 1) {
            value = value * 10 + (text[i] - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

double NDcsFieldValue::TextToFloat(const std::string& text)
{
    const size_t length = DecimalPrefixLength(text);
    if (length == 0) {
        return 0.0;
    }
    return std::strtod(text.substr(0, length).c_str(), nullptr);
}

int NDcsFieldValue::GetInt() const
{
    return TextToInt(mValue);
}

double NDcsFieldValue::GetFloat() const
{
    return TextToFloat(mValue);
}

char NDcsFieldValue::GetChar() const
{
    if (mValue.size() != 1) {
        return 0;
    }
    const char c = mValue[0];
    if (IsDigit(c) || c == '+' || c == '-') {
        return 0;
    }
    return c;
}
