#include "params/NSetupAddress.h"

namespace {

const char* const SEPARATOR = ":/";

} // namespace

std::string NSetupAddress::GetFileName() const
{
    return mText.substr(0, mText.find(SEPARATOR));
}

unsigned NSetupAddress::GetNumberOfFolder() const
{
    const size_t separator = mText.find(SEPARATOR);
    if (separator == std::string::npos) {
        return 0;
    }
    // Every "/" from the one of ":/" on opens a folder, except a closing one.
    unsigned count = 0;
    for (size_t i = separator + 1; i + 1 < mText.size(); ++i) {
        if (mText[i] == '/') {
            ++count;
        }
    }
    return count;
}

std::string NSetupAddress::GetFolder(unsigned n) const
{
    // The search starts at the second character, not at ":/": the addresses of the
    // system have plain file names, and the stored files were laid out this way.
    size_t slash = 0;
    for (unsigned found = 0; found <= n; ++found) {
        slash = mText.find('/', slash + 1);
        if (slash == std::string::npos) {
            return "(none)";
        }
    }
    const size_t start = slash + 1;
    const size_t end = mText.find('/', start);
    return mText.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
