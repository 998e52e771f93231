/*
 * Helps tests judge lens pictures, both as the PNG text that the HMI shows and as OpenCV images.
 * The text is stripped of its prefix, decoded from Base64 and read with lodepng, then either
 * measured or compared pixel by pixel with a stored reference. For images there are searches for a
 * colour near a point and for the extent of the dark pixels. The rig holds the settings, the view
 * type list and the tray that a test draws from.
 */
#include "tests/hmi/LensPictureTestSupport.h"

#include "hmi/NPngText.h"

#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/transform_width.hpp>

#include <lodepng.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace LensPictureTest {

std::vector<unsigned char> DecodeBase64(const std::string& text)
{
    using namespace boost::archive::iterators;
    using Decoder = transform_width<binary_from_base64<std::string::const_iterator>, 8, 6>;
    std::string body = text;
    // Counts the "=" signs at the end. Each is replaced by "A", six zero bits, so that the
    // iterators see whole groups, and the bytes it added are cut off again. "QUI=" has a fill of
    // 1, becomes "QUIA", decodes to three bytes and is cut to the two of "AB". For an empty text
    // the unsigned arithmetic wraps round to a fill of 0.
    const size_t fill = body.size() - body.find_last_not_of('=') - 1;
    body.replace(body.size() - fill, fill, fill, 'A');
    std::vector<unsigned char> bytes(Decoder(body.begin()), Decoder(body.end()));
    bytes.resize(bytes.size() - fill);
    return bytes;
}

cv::Size Png64Size(const std::string& text)
{
    const std::string prefix = NPngText::PREFIX;
    // A text shorter than the prefix simply compares as different. That and a PNG that does not
    // decode both give a size of 0 x 0.
    if (text.compare(0, prefix.size(), prefix) != 0) {
        return {};
    }
    const std::vector<unsigned char> png = DecodeBase64(text.substr(prefix.size()));
    std::vector<unsigned char> pixels;
    unsigned width = 0;
    unsigned height = 0;
    if (lodepng::decode(pixels, width, height, png) != 0) {
        return {};
    }
    return cv::Size(static_cast<int>(width), static_cast<int>(height));
}

namespace {

struct PngPixels {
    // Starts as a failure, so a result that was never filled in does not pass for a picture.
    unsigned error = 1;
    unsigned width = 0;
    unsigned height = 0;
    LodePNGColorType type = LCT_RGB;
    std::vector<unsigned char> rgba;
};

PngPixels DecodePng(const std::vector<unsigned char>& png)
{
    PngPixels pixels;
    lodepng::State state;
    // The header is inspected first to learn the colour type stored in the file. The decoding
    // below converts everything to 8-bit RGBA, after which a change from, say, palette to true
    // colour could no longer be seen.
    pixels.error = lodepng_inspect(&pixels.width, &pixels.height, &state, png.data(), png.size());
    if (pixels.error != 0) {
        return pixels;
    }
    pixels.type = state.info_png.color.colortype;
    pixels.error = lodepng::decode(pixels.rgba, pixels.width, pixels.height, png, LCT_RGBA, 8);
    return pixels;
}

} // namespace

testing::AssertionResult MatchesGolden(const std::string& text, const std::string& name)
{
    const std::string prefix = NPngText::PREFIX;
    if (text.compare(0, prefix.size(), prefix) != 0) {
        return testing::AssertionFailure() << "no \"png64.\" text";
    }
    const std::vector<unsigned char> png = DecodeBase64(text.substr(prefix.size()));
    const std::string path = std::string(ZANDOR_TEST_DATA_DIR) + "/lens/" + name + ".png";
    // With the variable set, even to nothing, the picture is written as the new reference and the
    // check succeeds without comparing anything.
    if (std::getenv("ZANDOR_WRITE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (lodepng::save_file(png, path) != 0) {
            return testing::AssertionFailure() << "cannot write " << path;
        }
        return testing::AssertionSuccess();
    }
    std::vector<unsigned char> reference;
    if (lodepng::load_file(reference, path) != 0) {
        return testing::AssertionFailure() << "cannot read " << path;
    }
    const PngPixels want = DecodePng(reference);
    const PngPixels got = DecodePng(png);
    if (want.error != 0 || got.error != 0) {
        return testing::AssertionFailure() << "decode errors " << want.error << " (reference), " << got.error;
    }
    if (want.width != got.width || want.height != got.height || want.type != got.type) {
        return testing::AssertionFailure() << got.width << " x " << got.height << " type " << got.type << ", want "
                                           << want.width << " x " << want.height << " type " << want.type;
    }
    size_t differing = 0;
    size_t first = 0;
    // Width and height are equal by now and both pictures have four bytes per pixel, so one offset
    // is valid in both.
    for (size_t i = 0; i < got.rgba.size(); i += 4) {
        if (!std::equal(got.rgba.begin() + i, got.rgba.begin() + i + 4, want.rgba.begin() + i)) {
            // Has to come before the increment, as a count of 0 marks the first difference. The
            // byte offset becomes a pixel number: in a picture 500 wide, offset 6028 is pixel
            // 1507, reported as (7, 3).
            first = differing == 0 ? i / 4 : first;
            ++differing;
        }
    }
    if (differing != 0) {
        return testing::AssertionFailure() << differing << " pixels differ from " << path << ", the first at ("
                                           << first % got.width << ", " << first / got.width << ")";
    }
    return testing::AssertionSuccess();
}

// Looks through the square of 2 * reach + 1 pixels a side around the point, 5 x 5 for a reach of
// 2, and skips what lies outside the image. One pixel is enough if each of its first three
// channels is within the tolerance, limits included. The colour is given in the image's own
// channel order, a fourth channel is ignored, and the image needs at least three channels of 8
// bits.
bool HasColourNear(const cv::Mat& image, cv::Point at, const cv::Scalar& colour, int tolerance, int reach)
{
    for (int y = at.y - reach; y <= at.y + reach; ++y) {
        for (int x = at.x - reach; x <= at.x + reach; ++x) {
            if (x < 0 || y < 0 || x >= image.cols || y >= image.rows) {
                continue;
            }
            const unsigned char* pixel = image.ptr<unsigned char>(y) + x * image.channels();
            bool near = true;
            for (int c = 0; c < 3; ++c) {
                near = near && std::abs(pixel[c] - static_cast<int>(colour[c])) <= tolerance;
            }
            if (near) {
                return true;
            }
        }
    }
    return false;
}

cv::Rect DarkBox(const cv::Mat& image)
{
    std::vector<cv::Point> dark;
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            const unsigned char* pixel = image.ptr<unsigned char>(y) + x * image.channels();
            // All three channels must be below 60, so a strong single colour is not dark: (0, 0,
            // 200) is left out.
            if (pixel[0] < 60 && pixel[1] < 60 && pixel[2] < 60) {
                dark.emplace_back(x, y);
            }
        }
    }
    // The box includes its outermost pixels, so dark ones at x = 10 and x = 14 give a width of 5.
    // Without any dark pixel the box is empty.
    return dark.empty() ? cv::Rect() : cv::boundingRect(dark);
}

PictureRig::PictureRig()
{
    std::filesystem::create_directories("logs");
    viewType.AddItem("Doctor", "", NConfig::VIEW_DOCTOR);
    viewType.AddItem("Patient", "", NConfig::VIEW_PATIENT);
    // Starts on the doctor's view, but the settings do not know the list until UsePatientView
    // hands it to them.
    viewType.GoToID(NConfig::VIEW_DOCTOR);
    tray.JobDataReady.SetValue(true);
}

void PictureRig::AddHole(NJob::NEye& eye, double x, double y, double diameter)
{
    NJob::NDrillFeature source("", nullptr);
    source.Type.GoToID(NJob::NDrillFeature::HOLE);
    source.CoordSystem.GoToID(NJob::NDrillFeature::CENTER);
    source.StartX.SetValue(x);
    source.StartY.SetValue(y);
    // A hole has its end on its start, so only the diameter gives it a size. Both points are
    // counted in the CENTER system chosen above.
    source.EndX.SetValue(x);
    source.EndY.SetValue(y);
    source.Diameter.SetValue(diameter);
    // The current number of features is the index behind the last one, so holes keep the order in
    // which a test adds them.
    eye.Drill.InsertFeature(static_cast<unsigned int>(eye.Drill.GetNumFeatures()), source, true);
}

void PictureRig::UsePatientView(bool patient)
{
    // Handing over the list again on later calls changes nothing; only the selection below decides
    // between the views.
    settings.SetViewType(&viewType);
    viewType.GoToID(patient ? NConfig::VIEW_PATIENT : NConfig::VIEW_DOCTOR);
}

} // namespace LensPictureTest
