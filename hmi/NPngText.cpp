#include "hmi/NPngText.h"

#include "hmi/NPictureThreads.h"
#include "hmi/NPngText_Language.h"
#include "tracer/TracerText.h"
#include "utils/NFileWriter.h"
#include "utils/NImagePNG.h"
#include "utils/NWException.h"

#include <lodepng.h>

#include <opencv2/imgproc.hpp>

#include <zlib.h>

#include <cstdlib>

void NPngText_Language::DefineText()
{
    SetText("ERR_PNG_ENCODE", "The picture could not be encoded as PNG.");
}

namespace {

[[noreturn]] void ThrowEncode()
{
    throw NUtils::NWException(NUtils::NWStringID(TracerText::ClassOf<NPngText_Language>(), "ERR_PNG_ENCODE"));
}

// The zlib stream of a picture's filtered rows. lodepng's own deflate took most of a
// redraw; zlib's fast levels take a tenth of its time and give line drawings on white a
// file no larger. The buffer is lodepng's to free, so it comes from malloc.
constexpr int FAST_LEVEL = 3;

unsigned FastZlib(unsigned char** out, size_t* outSize, const unsigned char* in, size_t inSize,
                  const LodePNGCompressSettings*)
{
    z_stream stream{};
    if (deflateInit2(&stream, FAST_LEVEL, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return 1;
    }
    const uLong bound = deflateBound(&stream, static_cast<uLong>(inSize));
    auto* buffer = static_cast<unsigned char*>(std::malloc(bound));
    if (buffer == nullptr) {
        deflateEnd(&stream);
        return 1;
    }
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(inSize);
    stream.next_out = buffer;
    stream.avail_out = static_cast<uInt>(bound);
    const int result = deflate(&stream, Z_FINISH);
    const size_t written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        std::free(buffer);
        return 1;
    }
    *out = buffer;
    *outSize = written;
    return 0;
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
    state.encoder.zlibsettings.custom_zlib = FastZlib;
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
        // Through the one opener: a link at the name is never written through, and a
        // FIFO there would hold the redraw for good.
        const std::vector<unsigned char> png = EncodePng(picture);
        return NFileWriter::WriteWhole(path, std::string(png.begin(), png.end()));
    } catch (const NUtils::NWException&) {
        return false;
    }
}
