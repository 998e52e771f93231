#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// A picture as the UX server takes it: the PNG file of an 8-bit BGR or BGRA matrix,
// and that file as "png64." followed by its Base64 text.
class NPngText {
public:
    static constexpr const char* PREFIX = "png64.";

    // The PNG file of the picture (RGB or RGBA); throws "ERR_PNG_ENCODE" for a picture
    // that is empty or not 8-bit with 3 or 4 channels.
    static std::vector<unsigned char> EncodePng(const cv::Mat& picture);
    static std::string Encode(const cv::Mat& picture);
    // Writes the picture's PNG file; false when it could not be written.
    static bool WriteFile(const cv::Mat& picture, const std::string& path);
};
