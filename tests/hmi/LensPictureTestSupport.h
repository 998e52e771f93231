#pragma once

#include "hmi/NConfig.h"
#include "job/NDrillFeature.h"
#include "params/NListParam.h"
#include "tests/job/TrayTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace LensPictureTest {

// The standard Base64 text decoded; throws on a text that is not Base64.
std::vector<unsigned char> DecodeBase64(const std::string& text);
// Width and height of a "png64." text's PNG; 0 x 0 when it does not decode.
cv::Size Png64Size(const std::string& text);
// Whether the pixels of a "png64." text equal those of the reference picture
// data/lens/<name>.png, drawn by the renderer as it was before its speed-up: the same
// size, colour type and every byte of every pixel. With ZANDOR_WRITE_GOLDEN set in the
// environment the text's picture becomes the reference instead.
testing::AssertionResult MatchesGolden(const std::string& text, const std::string& name);
// Whether a pixel of the 3 x 3 square about at is within tolerance of colour in
// each of the first three components.
bool HasColourNear(const cv::Mat& image, cv::Point at, const cv::Scalar& colour, int tolerance = 12, int reach = 1);
// The bounding box of the pixels darker than 60 in every component.
cv::Rect DarkBox(const cv::Mat& image);

// A job on an application tray with its data ready, the pictures' settings at their
// defaults, and a scratch folder for the logs and "Image.png".
class PictureRig {
public:
    PictureRig();

    // The eye's hole of diameter 2 mm about (x, y) mm from the lens centre.
    void AddHole(NJob::NEye& eye, double x, double y, double diameter = 2.0);
    void UsePatientView(bool patient);

    ZandorTest::ScratchDir scratch;
    JobTest::AppTray app;
    NJob::NTray& tray = app.tray;
    NConfig settings;
    NListParam viewType;
};

} // namespace LensPictureTest
