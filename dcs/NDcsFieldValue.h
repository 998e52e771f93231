#pragma once

#include "dcs/NDcsElement.h"

#include <string>

// One value of a record, with the typed readers the conversions use. "?" is the DCS
// unknown value; an empty or unknown value counts as absent.
class NDcsFieldValue : public NDcsElement {
public:
    static const std::string mUnknownData;

    // Trims the text of blanks.
    explicit NDcsFieldValue(const std::string& text);
    // The bytes exactly as given: the encoded traces, whose first or last byte may be
    // a blank.
    static NDcsFieldValue Raw(std::string bytes);
    // length bytes from data, exactly as given.
    NDcsFieldValue(const char* data, size_t length) : mValue(data, length) {}

    const std::string& Get() const { return mValue; }
    // 0 unless the text is an optional sign followed by decimal digits only; a number
    // beyond the 32-bit range gives the nearest limit.
    int GetInt() const;
    // 0 for an empty text; otherwise the longest leading decimal number (digits with
    // an optional sign, point and exponent), 0 when there is none.
    double GetFloat() const;
    // '?' for "?"; 0 for a text that is not one character, or is a digit or a sign;
    // otherwise that character.
    char GetChar() const;
    // Neither empty nor "?".
    bool IsPresent() const { return !mValue.empty() && mValue != mUnknownData; }

    static int TextToInt(const std::string& text);
    static double TextToFloat(const std::string& text);

private:
    NDcsFieldValue() = default;

    std::string mValue;
};
