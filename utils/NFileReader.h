#pragma once

#include "utils/NFileDescriptor.h"

#include <cstdio>
#include <memory>
#include <string>

// Reads one whole file, line by line or all at once. A path that is empty or
// cannot be opened reads as an empty file; so does a link or a name that is no
// plain file, which every open here refuses (OpenWithoutLink).
class NFileReader {
public:
    enum MODE {
        TEXT = 0,
        BINARY = 4,
    };

    NFileReader(std::string path, MODE mode);
    virtual ~NFileReader() = default;

    void Open();
    bool IsOpen() const { return mStream != nullptr; }
    // The next line without its line feed and a carriage return before it.
    std::string GetLine();
    // The rest of the file.
    std::string ToString();

    static bool FileExists(const char* path);
    // The whole plain file at path, opened by OpenWithoutLink: false (errno set) when
    // it cannot be opened or read to its end, content then left as it was.
    static bool ReadWhole(const std::string& path, std::string& content);
    // The rest of a file opened by OpenWithoutLink, for a caller that also needs what
    // fstat tells of it.
    static bool ReadWhole(const NFileDescriptor& fd, std::string& content);
    // The plain file at path, opened to read, never through a link at its name: a
    // link planted where the program keeps its own files would show whatever the
    // program's user may read. A link, or a name that is no plain file (a FIFO would
    // hold its reader), gives -1 with errno ELOOP; any other failure its own errno.
    static NFileDescriptor OpenWithoutLink(const std::string& path);
    // The same with the open's own access and creation flags and the mode a created
    // file gets, for writers too: the check never waits on a FIFO's other end.
    static NFileDescriptor OpenWithoutLink(const std::string& path, int flags, unsigned mode);
    // The same on a plain C path: it allocates nothing and calls only open, fstat and
    // close, so a signal handler may use it.
    static NFileDescriptor OpenWithoutLink(const char* path, int flags, unsigned mode);

private:
    std::string mPath;
    std::string mMode;
    std::unique_ptr<FILE, int (*)(FILE*)> mStream{nullptr, std::fclose};
};
