#include "utils/NFileWriter.h"

#include "utils/NFileReader.h"
#include "utils/NFolder.h"

#include <cstring>

NFileWriter::NFileWriter(std::string path, MODE mode) : mPath(NFolder::NormalisePath(std::move(path)))
{
    std::strcpy(mMode, mode == APPEND ? "a" : "wb");
}

void NFileWriter::Open()
{
    if (mPath.empty()) {
        return;
    }
    mStream.reset(std::fopen(mPath.c_str(), mMode));
}

bool NFileWriter::Write(const std::string& text)
{
    if (!mStream) {
        return false;
    }
    if (std::fwrite(text.data(), 1, text.size(), mStream.get()) < text.size()) {
        std::printf("Unable to write %s\n", text.c_str());
        return false;
    }
    return true;
}

bool NFileWriter::Close()
{
    if (!mStream) {
        return false;
    }
    return std::fclose(mStream.release()) == 0;
}

bool NFileWriter::FileExists(std::string path)
{
    return NFileReader::FileExists(path.c_str());
}
