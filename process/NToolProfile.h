#pragma once

#include "params/NIntParam.h"
#include "process/NToolPoint.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <vector>

// A tool's cutting contour: an ordered list of points, owned, with their count.
class NToolProfile : public NUtils::NWLanguage {
public:
    NToolProfile();
    NToolProfile(NToolProfile&& other) noexcept;
    NToolProfile(const NToolProfile&) = delete;
    NToolProfile& operator=(const NToolProfile&) = delete;
    ~NToolProfile() override;

    // Appends a copy of the point; no check of order, range or start.
    void NewNToolAddToolPoint(const NToolPoint& point);

    int GetNumPoints() const { return static_cast<int>(mPoints.size()); }
    const NToolPoint& GetPoint(int index) const { return *mPoints.at(static_cast<size_t>(index)); }

    NIntParam mNumToolPoints;
    std::vector<std::unique_ptr<NToolPoint>> mPoints;
};
