#include "tests/hmi/LensPictureTestSupport.h"

#include "hmi/NPngText.h"

#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/transform_width.hpp>

#include <lodepng.h>

#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace LensPictureTest {

std::vector<unsigned char> DecodeBase64(const std::string& text)
{
    using namespace boost::archive::iterators;
    using Decoder = transform_width<binary_from_base64<std::string::const_iterator>, 8, 6>;
    std::string body = text;
    const size_t fill = body.size() - body.find_last_not_of('=') - 1;
    body.replace(body.size() - fill, fill, fill, 'A');
    std::vector<unsigned char> bytes(Decoder(body.begin()), Decoder(body.end()));
    bytes.resize(bytes.size() - fill);
    return bytes;
}

cv::Size Png64Size(const std::string& text)
{
    const std::string prefix = NPngText::PREFIX;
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
            if (pixel[0] < 60 && pixel[1] < 60 && pixel[2] < 60) {
                dark.emplace_back(x, y);
            }
        }
    }
    return dark.empty() ? cv::Rect() : cv::boundingRect(dark);
}

PictureRig::PictureRig()
{
    std::filesystem::create_directories("logs");
    viewType.AddItem("Doctor", "", NConfig::VIEW_DOCTOR);
    viewType.AddItem("Patient", "", NConfig::VIEW_PATIENT);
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
    source.EndX.SetValue(x);
    source.EndY.SetValue(y);
    source.Diameter.SetValue(diameter);
    eye.Drill.InsertFeature(static_cast<unsigned int>(eye.Drill.GetNumFeatures()), source, true);
}

void PictureRig::UsePatientView(bool patient)
{
    settings.SetViewType(&viewType);
    viewType.GoToID(patient ? NConfig::VIEW_PATIENT : NConfig::VIEW_DOCTOR);
}

} // namespace LensPictureTest
