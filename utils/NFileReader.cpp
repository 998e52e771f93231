/*
 * Reads plain files by two routes that share one checked open: a buffered stream for use in
 * pieces, and ReadWhole straight on the descriptor. Open must come before GetLine or ToString,
 * which otherwise return empty text. The OpenWithoutLink overloads lead down to the one taking a C
 * path, which checks for links and the file type and returns the descriptor with its ownership.
 */
#include "utils/NFileReader.h"

#include "utils/NFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

NFileReader::NFileReader(std::string path, MODE mode)
    : mPath(NFolder::NormalisePath(std::move(path))), mMode((mode & BINARY) != 0 ? "rb" : "r")
{
}

void NFileReader::Open()
{
    if (mPath.empty()) {
        return;
    }
    NFileDescriptor fd = OpenWithoutLink(mPath);
    if (fd.Get() < 0) {
        return;
    }
    mStream.reset(::fdopen(fd.Get(), mMode.c_str()));
    if (mStream) {
        // The stream owns the descriptor now, and keeping it here too would close it twice; after
        // a failed fdopen the destructor closes it.
        fd.Release();
    }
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
    // Strips one line ending: "ab\r\n" gives "ab". An empty line and the end of the file look the
    // same to the caller.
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
    // This follows links, unlike the opens here: a link counts when its target exists, and so does
    // a folder.
    return std::filesystem::exists(std::filesystem::path(NFolder::NormalisePath(path)));
}

bool NFileReader::ReadWhole(const std::string& path, std::string& content)
{
    const NFileDescriptor fd = OpenWithoutLink(path);
    return fd.Get() >= 0 && ReadWhole(fd, content);
}

bool NFileReader::ReadWhole(const NFileDescriptor& fd, std::string& content)
{
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        text.append(chunk, static_cast<size_t>(got));
    }
    // Only a read that reached the end replaces the caller's content.
    content = std::move(text);
    return true;
}

NFileDescriptor NFileReader::OpenWithoutLink(const std::string& path)
{
    return OpenWithoutLink(path, O_RDONLY, 0);
}

NFileDescriptor NFileReader::OpenWithoutLink(const std::string& path, int flags, unsigned mode)
{
    return OpenWithoutLink(path.c_str(), flags, mode);
}

NFileDescriptor NFileReader::OpenWithoutLink(const char* path, int flags, unsigned mode)
{
    // Not blocking, so that opening a FIFO returns at once and the check below refuses
    // it; a plain file's reads and writes never wait, so the flag changes nothing there.
    const int fd = ::open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        return NFileDescriptor(-1);
    }
    struct stat status {};
    const bool statted = ::fstat(fd, &status) == 0;
    if (statted && S_ISREG(status.st_mode)) {
        return NFileDescriptor(fd);
    }
    // Saved because close may overwrite errno. A name that opened but is no plain file reports
    // ELOOP, as a link does.
    const int error = statted ? ELOOP : errno;
    ::close(fd);
    errno = error;
    return NFileDescriptor(-1);
}
