/*
 * Turns apt's listing text into package records. ParseListing cuts it at line breaks and hands
 * each line to Parse, keeping only those that yield a package, so headings and blank lines drop
 * out.
 */
#include "pages/AptPackage.h"

std::optional<AptPackage> AptPackage::Parse(std::string line)
{
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // The status has to go first, or its last word would be taken for the architecture further
    // down.
    const size_t mark = line.find(" [");
    if (mark != std::string::npos) {
        line.erase(mark);
    }
    // The installed version is listed like any other.
    const size_t now = line.find(",now");
    if (now != std::string::npos) {
        line.erase(now, 4);
    }
    const size_t slash = line.find('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    AptPackage package;
    package.name = line.substr(0, slash);
    std::string rest = line.substr(slash + 1);
    const size_t blank = rest.find(' ');
    if (blank != std::string::npos) {
        package.suite = rest.substr(0, blank);
        rest = rest.substr(blank + 1);
        // The last word is the architecture. With a single word left, version stays empty and the
        // line is refused below.
        const size_t last = rest.rfind(' ');
        if (last != std::string::npos) {
            package.version = rest.substr(0, last);
            package.architecture = rest.substr(last + 1);
        }
    }
    if (package.version.empty()) {
        return std::nullopt;
    }
    return package;
}

std::vector<AptPackage> AptPackage::ParseListing(const std::string& listing)
{
    std::vector<AptPackage> packages;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        // The last line may lack a line break; end + 1 then lies past the size and ends the loop.
        if (end == std::string::npos) {
            end = listing.size();
        }
        if (std::optional<AptPackage> package = Parse(listing.substr(start, end - start))) {
            packages.push_back(*package);
        }
        start = end + 1;
    }
    return packages;
}
