#pragma once

#include <cstdint>
#include <string>

// A package version text with the four numbers the pages show of it (major, minor,
// patch, build). Versions are ordered the way the package system orders them
// (epoch, then upstream version, then revision; "~" sorts before everything, even
// the end of the text), so that "1.6.0" is newer than its pre-release
// "1.6.0~alpha.7" and the "new only" filter agrees with what apt would install.
class AppPackageVersionInfo {
public:
    AppPackageVersionInfo() = default;
    explicit AppPackageVersionInfo(const std::string& text);

    // Below 0, 0 or above 0 as a is older than, equal to or newer than b.
    static int Compare(const std::string& a, const std::string& b);

    bool operator<(const AppPackageVersionInfo& other) const { return Compare(mText, other.mText) < 0; }
    bool operator==(const AppPackageVersionInfo& other) const { return Compare(mText, other.mText) == 0; }

    const std::string& GetText() const { return mText; }

    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    int32_t build = 0;

private:
    std::string mText;
};
