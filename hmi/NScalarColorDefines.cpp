/*
 * Maps a frame type to its outline colour and passes the caller's fourth component through
 * unchanged.
 */
#include "hmi/NScalarColorDefines.h"

#include "job/NEdgeStyle.h"

// Alpha 0: white that is fully transparent in a four-channel picture.
const cv::Scalar NScalarColorDefines::WHITE_CLEAR{255, 255, 255, 0};

cv::Scalar NScalarColorDefines::GetFrameColor(int frameType, double fourth)
{
    switch (frameType) {
    case NJob::NEdgeStyle::EDGE_PLASTIC:
    case NJob::NEdgeStyle::EDGE_METAL:
        return {0, 102, 0, fourth};
    case NJob::NEdgeStyle::EDGE_GROOVE:
        return {76, 0, 153, fourth};
    default:
        return {255, 0, 0, fourth};
    }
}
