#pragma once

#include "dcs/NDcsPacket.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The eye-pairing writer of the per-item records (edge-style segments, drill
// features, side drills): an item of the right eye whose mirror image the left eye
// holds is written once with side "B"; then the unpaired right items with "R", then
// the unpaired left items with "L".
namespace NDcsEyePairing {

// (right index, left index) of the items that mirror each other.
using NIndexPairs = std::vector<std::pair<int, int>>;

inline bool IsPaired(const NIndexPairs& pairs, int index, bool rightSide)
{
    for (const auto& [right, left] : pairs) {
        if ((rightSide ? right : left) == index) {
            return true;
        }
    }
    return false;
}

template <typename Record, typename Items>
void AppendPaired(NDcsPacket* packet, const std::string& label, const NIndexPairs& pairs, const Items* right)
{
    for (const auto& pair : pairs) {
        packet->addRecord(std::make_unique<Record>(label, "B", (*right)[pair.first]));
    }
}

// count gives the number of items, read again before every step as the records are
// built.
template <typename Record, typename Items, typename Count>
void AppendUnpaired(NDcsPacket* packet, const std::string& label, const NIndexPairs& pairs, const Items* items,
                    bool rightSide, Count count)
{
    for (int i = 0; i < count(*items); ++i) {
        if (!IsPaired(pairs, i, rightSide)) {
            packet->addRecord(std::make_unique<Record>(label, rightSide ? "R" : "L", (*items)[i]));
        }
    }
}

} // namespace NDcsEyePairing
