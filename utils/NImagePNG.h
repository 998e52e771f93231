#pragma once

#include "utils/NSerializable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUtils {

// The bytes of one PNG file, its size in pixels and its Base64 text. On a byte
// stream it is the raw file with no length of its own, so reading takes everything
// left in the stream: it can only be the last object of a stream.
class NImagePNG : public NSerializable {
public:
    NImagePNG() = default;
    NImagePNG(const NImagePNG&) = default;
    NImagePNG& operator=(const NImagePNG&) = default;
    ~NImagePNG() override = default;

    void Set(std::vector<unsigned char>& data);
    const std::vector<unsigned char>& Get() const { return mData; }
    // Width times height from decoding the bytes; 0 for no bytes.
    int32_t GetImageSize();
    std::string Base64Encode() const;

    void WriteObject(std::shared_ptr<NOutputStream> stream) override;
    void ReadObject(std::shared_ptr<NInputStream> stream) override;

    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }

private:
    void Decode();

    std::vector<unsigned char> mData;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
};

} // namespace NUtils
