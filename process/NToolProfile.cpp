/*
 * Owns the points of a contour and sets the count parameter again after each change of the list,
 * so that both agree. The profile's texts are loaded once, with the first profile.
 */
#include "process/NToolProfile.h"

#include "process/NToolProfile_Language.h"

#include <climits>

namespace {

const NUtils::NWClassID& ProfileClass()
{
    static const NUtils::NWClassID id("NTool", "NToolProfile");
    static const bool loaded = [] {
        NToolProfile_Language table;
        table.LoadText();
        return true;
    }();
    (void)loaded;
    return id;
}

} // namespace

NToolProfile::NToolProfile() : NUtils::NWLanguage(ProfileClass())
{
    mNumToolPoints.Init(0, 0, INT_MAX, "NumToolPoints");
}

NToolProfile::NToolProfile(NToolProfile&& other) noexcept : NToolProfile()
{
    // The pointers move, not the points, so references to a point stay valid in the new profile.
    mPoints = std::move(other.mPoints);
    other.mPoints.clear();
    mNumToolPoints.SetValue(static_cast<int>(mPoints.size()));
    other.mNumToolPoints.SetValue(0);
}

NToolProfile::~NToolProfile()
{
    mPoints.clear();
    mNumToolPoints.SetValue(0);
}

void NToolProfile::NewNToolAddToolPoint(const NToolPoint& point)
{
    // The profile owns its own copy, so the caller's point may change or end afterwards.
    mPoints.push_back(std::make_unique<NToolPoint>(point));
    mNumToolPoints.SetValue(static_cast<int>(mPoints.size()));
}
