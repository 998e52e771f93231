/*
 * Keeps the bytes of one PNG and derives its pixel size and Base64 text from them. Set and
 * ReadObject both replace the bytes and zero the size. ReadObject then decodes at once, whereas
 * after Set the width and height stay 0 until GetImageSize runs.
 */
#include "utils/NImagePNG.h"

#include <lodepng.h>

namespace NUtils {

void NImagePNG::Set(std::vector<unsigned char>& data)
{
    mData.assign(data.begin(), data.end());
    mWidth = 0;
    mHeight = 0;
}

void NImagePNG::Decode()
{
    std::vector<unsigned char> pixels;
    unsigned width = 0;
    unsigned height = 0;
    // Only the size is wanted; a file that does not decode keeps what the decoder reports.
    lodepng::decode(pixels, width, height, mData);
    mWidth = width;
    mHeight = height;
}

int32_t NImagePNG::GetImageSize()
{
    if (mData.empty()) {
        return 0;
    }
    Decode();
    return static_cast<int32_t>(mWidth * mHeight);
}

std::string NImagePNG::Base64Encode() const
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Rounds up to whole groups of three: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((mData.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < mData.size(); i += 3) {
        const uint32_t group = (mData[i] << 16) | (mData[i + 1] << 8) | mData[i + 2];
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    const size_t left = mData.size() - i;
    // One byte left fills two characters, the second padded with zero bits: 0x4D gives indexes 19
    // and 16, so "TQ==".
    if (left == 1) {
        const uint32_t group = mData[i] << 16;
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += "==";
    } else if (left == 2) {
        const uint32_t group = (mData[i] << 16) | (mData[i + 1] << 8);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += '=';
    }
    return text;
}

void NImagePNG::WriteObject(std::shared_ptr<NOutputStream> stream)
{
    // Each byte takes the stream's end-byte rule; the once-per-write notice is not given.
    const bool notifyOnWrite = stream->mNotifyOnWrite;
    stream->mNotifyOnWrite = false;
    stream->Write(mData.data(), mData.size());
    // The stream is shared with the caller, whose later writes need the old setting.
    stream->mNotifyOnWrite = notifyOnWrite;
}

void NImagePNG::ReadObject(std::shared_ptr<NInputStream> stream)
{
    // Takes the queue directly, so an empty stream leaves no bytes where ReadByte would throw.
    mData.assign(stream->mBuffer.begin(), stream->mBuffer.end());
    stream->mBuffer.clear();
    mWidth = 0;
    mHeight = 0;
    Decode();
}

} // namespace NUtils
