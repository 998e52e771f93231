#pragma once

#include <string>

namespace NUtils {

// One text of the text store. A default text is the marker "(NO MESSAGE DEFINED)":
// the store's sign that a text is not defined. Every other text is normalised on
// the way in (line breaks become blanks, blanks at both ends are removed).
class NWString {
public:
    static const char* const NO_MESSAGE;

    NWString() = default;
    explicit NWString(const char* text);
    explicit NWString(const std::string& text) : NWString(text.c_str()) {}
    virtual ~NWString() = default;

    void SetText(std::string text);

    bool IsMarker() const { return mIsMarker; }
    const char* c_str() const { return mIsMarker ? NO_MESSAGE : mText.c_str(); }
    std::string ToString() const { return c_str(); }

    // CR LF and LF each become one blank, in place.
    static void ChangeNewLineToSpace(std::string& text);
    // ChangeNewLineToSpace, then blanks (0x20 only) removed from the end and the start.
    static std::string Normalise(std::string text);

private:
    std::string mText;
    bool mIsMarker = true;
};

} // namespace NUtils
