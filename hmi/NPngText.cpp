#include "hmi/NPngText.h"

#include "hmi/NPictureThreads.h"
#include "hmi/NPngText_Language.h"
#include "tracer/TracerText.h"
#include "utils/NImagePNG.h"
#include "utils/NWException.h"

#include <lodepng.h>

#include <opencv2/imgproc.hpp>

void NPngText_Language::DefineText()
{
    SetText("ERR_PNG_ENCODE", "The picture could not be encoded as PNG.");
}

namespace {

[[noreturn]] void ThrowEncode()
{
    throw NUtils::NWException(NUtils::NWStringID(TracerText::ClassOf<NPngText_Language>(), "ERR_PNG_ENCODE"));
}

} // namespace

std::vector<unsigned char> NPngText::EncodePng(const cv::Mat& picture)
{
    if (picture.empty() || picture.depth() != CV_8U || (picture.channels() != 3 && picture.channels() != 4)) {
        ThrowEncode();
    }
    NPictureThreads::DrawOnCallingThread();
    const bool alpha = picture.channels() == 4;
    cv::Mat rgb;
    cv::cvtColor(picture, rgb, alpha ? cv::COLOR_BGRA2RGBA : cv::COLOR_BGR2RGB);
    std::vector<unsigned char> png;
    // Always the picture's own colour type: a palette chosen from the pixels would
    // make the file's form depend on what is drawn.
    lodepng::State state;
    state.info_raw.colortype = alpha ? LCT_RGBA : LCT_RGB;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = state.info_raw.colortype;
    state.info_png.color.bitdepth = 8;
    state.encoder.auto_convert = 0;
    // Line drawings on white: unfiltered rows compress as well as the filter search
    // finds, for less work on every redraw.
    state.encoder.filter_strategy = LFS_ZERO;
    const unsigned error =
        lodepng::encode(png, rgb.data, static_cast<unsigned>(rgb.cols), static_cast<unsigned>(rgb.rows), state);
    if (error != 0) {
        ThrowEncode();
    }
    return png;
}

std::string NPngText::Encode(const cv::Mat& picture)
{
    std::vector<unsigned char> png = EncodePng(picture);
    NUtils::NImagePNG image;
    image.Set(png);
    return PREFIX + image.Base64Encode();
}

bool NPngText::WriteFile(const cv::Mat& picture, const std::string& path)
{
    try {
        return lodepng::save_file(EncodePng(picture), path) == 0;
    } catch (const NUtils::NWException&) {
        return false;
    }
}
