#pragma once

#include <optional>
#include <string>
#include <vector>

// One version line of apt's package listing ("zandor-app/stable,now 1.6.0~alpha.7
// arm64 [installed]"): name, repository suite, version and architecture.
struct AptPackage {
    std::string name;
    std::string suite;
    std::string version;
    std::string architecture;

    // The package of one line; none for a line without "/" or without a version.
    static std::optional<AptPackage> Parse(std::string line);
    // The packages of a whole listing, in line order.
    static std::vector<AptPackage> ParseListing(const std::string& listing);
};
