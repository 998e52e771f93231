/*
 * Takes the side from the group name: right if it contains "Right", case-sensitively.
 */
#include "job/NLensDecentration.h"

namespace NJob {

NLensDecentration::NLensDecentration(const std::string& lensGroupName)
    : mRightSide(lensGroupName.find("Right") != std::string::npos)
{
}

} // namespace NJob
