#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ZandorTest {

// The whole content of the file, byte for byte, or "" where there is none: a test that
// expects a file compares its content, so a missing one fails there with what it got.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Puts exactly the content there, replacing what was, and makes the folders on the way:
// a test arranges its files in a scratch folder that starts empty.
inline void WriteFile(const std::string& path, const std::string& content)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

} // namespace ZandorTest
