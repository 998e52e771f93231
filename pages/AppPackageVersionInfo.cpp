/*
 * Orders package version texts and pulls up to four display numbers out of one. Compare splits
 * both texts with SplitVersion and settles on the epoch, then the upstream part, then the
 * revision, the last two through CompareParts. The numbers the constructor fills take no part in
 * the ordering, which reads the stored text alone.
 */
#include "pages/AppPackageVersionInfo.h"

#include <cctype>
#include <climits>
#include <vector>

namespace {

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The weight of one non-digit character: "~" below the end of the text, letters
// below every other sign.
int Order(char c)
{
    if (IsDigit(c)) {
        return 0;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
        return static_cast<unsigned char>(c);
    }
    if (c == '~') {
        return -1;
    }
    if (c != '\0') {
        return static_cast<unsigned char>(c) + 256;
    }
    return 0;
}

// Alternating runs of non-digits (compared by weight) and digits (compared as numbers).
int CompareParts(const std::string& a, const std::string& b)
{
    size_t i = 0;
    size_t j = 0;
    const auto at = [](const std::string& s, size_t n) { return n < s.size() ? s[n] : '\0'; };
    while (i < a.size() || j < b.size()) {
        // One side may already stand at a digit or at its end, where the weight is 0. So "1.6.0"
        // against "1.6.0~alpha.7" compares 0 with -1 and comes out newer.
        while ((i < a.size() && !IsDigit(a[i])) || (j < b.size() && !IsDigit(b[j]))) {
            const int ac = Order(at(a, i));
            const int bc = Order(at(b, j));
            if (ac != bc) {
                return ac - bc;
            }
            ++i;
            ++j;
        }
        // Leading zeros carry no value, so "1.01" equals "1.1", and an empty digit run counts as
        // 0.
        while (at(a, i) == '0') {
            ++i;
        }
        while (at(b, j) == '0') {
            ++j;
        }
        // The first differing digit decides only between runs of equal length, as a longer run is
        // the larger number. For "10" against "9" the difference is -8, yet the digit left over in
        // a returns 1. Nothing is converted, so long runs cannot overflow.
        int firstDifference = 0;
        while (IsDigit(at(a, i)) && IsDigit(at(b, j))) {
            if (firstDifference == 0) {
                firstDifference = at(a, i) - at(b, j);
            }
            ++i;
            ++j;
        }
        if (IsDigit(at(a, i))) {
            return 1;
        }
        if (IsDigit(at(b, j))) {
            return -1;
        }
        if (firstDifference != 0) {
            return firstDifference;
        }
    }
    return 0;
}

struct Split {
    long long epoch = 0;
    std::string upstream;
    std::string revision;
};

Split SplitVersion(const std::string& text)
{
    Split split;
    std::string rest = text;
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        long long epoch = 0;
        for (size_t n = 0; n < colon; ++n) {
            if (!IsDigit(rest[n])) {
                epoch = 0;
                break;
            }
            epoch = epoch < LLONG_MAX / 10 ? epoch * 10 + (rest[n] - '0') : epoch;
        }
        split.epoch = epoch;
        rest = rest.substr(colon + 1);
    }
    // The last hyphen splits, since the upstream part may hold hyphens itself: "2:1.0-rc-3" gives
    // epoch 2, "1.0-rc" and "3". Without a hyphen the revision stays empty, which CompareParts
    // finds equal to "0".
    const size_t dash = rest.rfind('-');
    if (dash != std::string::npos) {
        split.revision = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
    }
    split.upstream = rest;
    return split;
}

} // namespace

AppPackageVersionInfo::AppPackageVersionInfo(const std::string& text) : mText(text)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : text) {
        if (c == '.') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    int32_t* const parts[] = {&major, &minor, &patch, &build};
    for (size_t n = 0; n < pieces.size() && n < 4; ++n) {
        int64_t value = 0;
        // A suffix after "-" or "~" adds nothing to its own piece, but the dots have split the
        // text before: "1.6.0~alpha.7" gives 1, 6, 0 and 7.
        for (const char c : pieces[n]) {
            if (c == '-' || c == '~') {
                break;
            }
            // Further digits are dropped once value reaches 214748364, so that the cast to int32_t
            // fits.
            if (IsDigit(c) && value < INT32_MAX / 10) {
                value = value * 10 + (c - '0');
            }
        }
        *parts[n] = static_cast<int32_t>(value);
    }
}

int AppPackageVersionInfo::Compare(const std::string& a, const std::string& b)
{
    const Split left = SplitVersion(a);
    const Split right = SplitVersion(b);
    if (left.epoch != right.epoch) {
        return left.epoch < right.epoch ? -1 : 1;
    }
    const int upstream = CompareParts(left.upstream, right.upstream);
    if (upstream != 0) {
        return upstream;
    }
    return CompareParts(left.revision, right.revision);
}
