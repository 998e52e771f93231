/*
 * Opens files for writing through the reader's link-refusing open and wraps them in a buffered
 * stream. An object goes through Open, Write and Close in that order, while WriteWhole does it all
 * in one call. Because the stream buffers, a write may succeed and its data still be lost, which
 * only the result of the close shows.
 */
#include "utils/NFileWriter.h"

#include "utils/NFileReader.h"
#include "utils/NFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

NFileWriter::NFileWriter(std::string path, MODE mode) : mPath(NFolder::NormalisePath(std::move(path))), mMode(mode) {}

void NFileWriter::Open()
{
    if (mPath.empty()) {
        return;
    }
    mStream = OpenWithoutLink(mPath, mMode);
}

NFileWriter::Stream NFileWriter::OpenWithoutLink(const std::string& path, MODE mode)
{
    NFileDescriptor fd =
        NFileReader::OpenWithoutLink(path, O_WRONLY | O_CREAT | (mode == APPEND ? O_APPEND : O_TRUNC), 0666);
    if (fd.Get() < 0) {
        return Stream(nullptr, std::fclose);
    }
    FILE* stream = ::fdopen(fd.Get(), mode == APPEND ? "a" : "wb");
    if (stream == nullptr) {
        // Closing may change errno, so the error of fdopen is put back for the caller.
        const int error = errno;
        fd.Close();
        errno = error;
        return Stream(nullptr, std::fclose);
    }
    fd.Release();
    return Stream(stream, std::fclose);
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
    // Ownership is given up first, so the destructor does not close the stream again; a later
    // Write or Close returns false.
    return std::fclose(mStream.release()) == 0;
}

bool NFileWriter::FileExists(std::string path)
{
    return NFileReader::FileExists(path.c_str());
}

bool NFileWriter::WriteWhole(const std::string& path, const std::string& content)
{
    Stream file = OpenWithoutLink(path, BINARY_WRITE);
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
    // Keeps the errno of the write, since the close runs in either case and may replace it.
    const int error = errno;
    const bool closed = std::fclose(file.release()) == 0;
    if (!written) {
        errno = error;
    }
    return written && closed;
}
