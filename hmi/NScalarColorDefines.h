#pragma once

#include <opencv2/core.hpp>

// The colours of the lens pictures, blue, green, red and a fourth component (the
// alpha of a four-channel picture, ignored on three channels).
class NScalarColorDefines {
public:
    static const cv::Scalar WHITE_CLEAR;
    // The outline colour of a frame type of the eye's "Type" list: green for plastic
    // and metal, purple for groove, blue for rimless, "?", custom and anything else.
    static cv::Scalar GetFrameColor(int frameType, double fourth = 0.0);
    static cv::Scalar Grid(double fourth = 0.0) { return {200, 127, 127, fourth}; }
    static cv::Scalar Feature(double fourth = 0.0) { return {0, 204, 204, fourth}; }
    static cv::Scalar SelectedFeature(double fourth = 0.0) { return {0, 255, 255, fourth}; }
    static cv::Scalar Blank(double fourth = 0.0) { return {255, 0, 0, fourth}; }
    static cv::Scalar Letter(double fourth = 0.0) { return {0, 0, 0, fourth}; }
};
