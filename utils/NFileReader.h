#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Reads one whole file, line by line or all at once. A path that is empty or
// cannot be opened reads as an empty file.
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

private:
    std::string mPath;
    std::string mMode;
    std::unique_ptr<FILE, int (*)(FILE*)> mStream{nullptr, std::fclose};
};
