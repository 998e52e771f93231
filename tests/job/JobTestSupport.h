#pragma once

#include "job/NShape.h"
#include "params/NSetupGroup.h"
#include "utils/NObserver.h"
#include "utils/NWException.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace JobTest {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;

// Counts the notifications an observable sends and keeps their hints.
class Counter : public NObserver {
public:
    void UpdateObserver(NObservable* source, void* hint) override
    {
        mSources.push_back(source);
        mHints.push_back(hint);
    }
    int Count() const { return static_cast<int>(mSources.size()); }
    int CountFrom(const NObservable* source) const
    {
        return static_cast<int>(std::count(mSources.begin(), mSources.end(), source));
    }
    void Reset()
    {
        mSources.clear();
        mHints.clear();
    }
    std::vector<NObservable*> mSources;
    std::vector<void*> mHints;
};

// What the trace cycle does: 400 points at i * 2pi / 400, each then placed where the
// ray at its angle leaves the contour.
template <typename RadiusAt>
void Trace(NJob::NShape& shape, RadiusAt radiusAt, int count = 400)
{
    shape.ClearPoints();
    for (int i = 0; i < count; ++i) {
        shape.InsertPoint(NJob::NShape::APPEND, 0.0, NAngle(i * TWO_PI / count), 0.0);
    }
    for (int i = 0; i < count; ++i) {
        const double angle = i * TWO_PI / count;
        const double r = radiusAt(angle);
        shape[i].SetXY(r * std::cos(angle), r * std::sin(angle));
    }
    shape.Recalculate(false);
}

inline void TraceSquare(NJob::NShape& shape, double half, int count = 400)
{
    Trace(shape, [half](double angle) { return half / std::max(std::fabs(std::cos(angle)), std::fabs(std::sin(angle))); },
          count);
}

inline void TraceCircle(NJob::NShape& shape, double radius, int count = 400)
{
    Trace(shape, [radius](double) { return radius; }, count);
}

// Points appended as they are given, in Cartesian form.
inline void Polygon(NJob::NShape& shape, const std::vector<std::pair<double, double>>& points)
{
    shape.ClearPoints();
    for (const auto& point : points) {
        shape.InsertPoint(NJob::NShape::APPEND, point.first, point.second, 0.0);
    }
    shape.Recalculate(false);
}

// The names of the group's sub-groups, in order.
inline std::vector<std::string> GroupNames(const NSetupGroup& group)
{
    group.Unfold();
    std::vector<std::string> names;
    for (const NSetupGroup* sub : group.mGroups) {
        names.push_back(sub->GetName());
    }
    return names;
}

// Catches the NWException of a call and gives its message key ("" when nothing threw).
template <typename Call>
std::string ThrownKey(Call call)
{
    try {
        call();
    } catch (const NUtils::NWException& error) {
        return error.GetMessage().GetId().GetKey();
    }
    return "";
}

} // namespace JobTest
