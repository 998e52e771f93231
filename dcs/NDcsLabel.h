#pragma once

#include "dcs/NDcsElement.h"

#include <string>

// The label of a record: kept as given, and as the label proper (blanks trimmed,
// upper case), against which labels are compared case-insensitively.
class NDcsLabel : public NDcsElement {
public:
    NDcsLabel() = default;
    explicit NDcsLabel(const std::string& text) { Set(text); }

    void Set(const std::string& text);
    // The text of length bytes at data.
    void Set(const char* data, size_t length);
    const std::string& Get() const { return mLabel; }
    const std::string& GetText() const { return mText; }
    // The text, trimmed and upper-cased, equals the label exactly.
    bool Is(const std::string& text) const;

    // Trimmed and upper-cased, as every label is kept.
    static std::string Normalise(const std::string& text);
    // The text is its own normal form.
    static bool IsNormalised(const std::string& text);

private:
    std::string mLabel;
    std::string mText;
};
