#pragma once

#include <cstdio>
#include <string>

// Number texts of DCS values: integers in decimal, doubles as a default-formatted
// stream writes them (six significant digits, exponent form below 1e-4 and from 1e6).
template <typename T> std::string DCS2STR(const T& value);

template <> inline std::string DCS2STR<int>(const int& value)
{
    return std::to_string(value);
}

template <> inline std::string DCS2STR<unsigned int>(const unsigned int& value)
{
    return std::to_string(value);
}

template <> inline std::string DCS2STR<double>(const double& value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}
