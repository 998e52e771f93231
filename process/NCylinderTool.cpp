/*
 * Describes a flat cylindrical wheel: its side outline is worked out from the current height,
 * radius and length, and a new wheel of the kind is made under another name by copying this one's
 * values into it.
 */
#include "process/NCylinderTool.h"

namespace {

constexpr int CONTOUR = 0x8100;
constexpr int CENTRE = 0x810C;

} // namespace

NCylinderTool::NCylinderTool(const std::string& name) : NTool("CYLINDER", name)
{
}

std::unique_ptr<NTool> NCylinderTool::CreateNew(std::string name) const
{
    auto tool = std::make_unique<NCylinderTool>(name);
    CopyInto(*tool);
    return tool;
}

NToolProfile NCylinderTool::GetToolProfile() const
{
    const double z = mZ.GetValue();
    const double r = mRadius.GetValue();
    const double length = mLength.GetValue();
    NToolProfile profile;
    NToolPoint scratch;
    // From the axis out and down the side back to the axis: z 0 and length 20 give heights 10, 10,
    // 5, 0, -4, -5, -10, -10.
    AddPoint(profile, scratch, 0, z + length / 2, CONTOUR);
    AddPoint(profile, scratch, r, z + length / 2, CONTOUR);
    AddPoint(profile, scratch, r, z + length / 4, CONTOUR);
    AddPoint(profile, scratch, r, z, CENTRE);
    // A fifth of the length here, not a quarter: the machines expect this point.
    AddPoint(profile, scratch, r, z - length / 5, CONTOUR);
    AddPoint(profile, scratch, r, z - length / 4, CONTOUR);
    AddPoint(profile, scratch, r, z - length / 2, CONTOUR);
    AddPoint(profile, scratch, 0, z - length / 2, CONTOUR);
    return profile;
}
