#pragma once

#include <string>

// Where a setting lives: a file name, ":/", then folder names each followed by "/"
// ("commPreferences.xml:/Serial/"). The parts are worked out on demand from the text.
class NSetupAddress {
public:
    explicit NSetupAddress(std::string text) : mText(std::move(text)) {}
    virtual ~NSetupAddress() = default;

    const std::string& GetText() const { return mText; }
    // The text before the first ":/"; the whole text when it holds none.
    std::string GetFileName() const;
    unsigned GetNumberOfFolder() const;
    // Folder n, counted from 0; "(none)" when there is no such folder.
    std::string GetFolder(unsigned n) const;

private:
    std::string mText;
};
