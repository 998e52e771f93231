#include "utils/NFileReader.h"

#include "utils/NFolder.h"

#include <filesystem>

NFileReader::NFileReader(std::string path, MODE mode)
    : mPath(NFolder::NormalisePath(std::move(path))), mMode((mode & BINARY) != 0 ? "rb" : "r")
{
}

void NFileReader::Open()
{
    if (mPath.empty()) {
        return;
    }
    mStream.reset(std::fopen(mPath.c_str(), mMode.c_str()));
}

std::string NFileReader::GetLine()
{
    std::string line;
    if (!mStream) {
        return line;
    }
    for (int c = std::fgetc(mStream.get()); c != EOF; c = std::fgetc(mStream.get())) {
        line += static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::string NFileReader::ToString()
{
    std::string content;
    if (!mStream) {
        return content;
    }
    char chunk[65536];
    for (size_t n = std::fread(chunk, 1, sizeof chunk, mStream.get()); n > 0;
         n = std::fread(chunk, 1, sizeof chunk, mStream.get())) {
        content.append(chunk, n);
    }
    return content;
}

bool NFileReader::FileExists(const char* path)
{
    return std::filesystem::exists(std::filesystem::path(NFolder::NormalisePath(path)));
}
