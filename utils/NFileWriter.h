#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Writes one file: anew ("wb") or at its end ("a"). A path that is empty or cannot
// be opened has no stream, and writes do nothing.
class NFileWriter {
public:
    enum MODE {
        BINARY_WRITE = 0,
        APPEND = 1,
    };

    NFileWriter(std::string path, MODE mode);
    virtual ~NFileWriter() = default;

    void Open();
    bool IsOpen() const { return mStream != nullptr; }
    // False when no stream is open or fewer bytes than the text holds were written.
    bool Write(const std::string& text);
    // Flushes and closes; false when data could not be written out.
    bool Close();

    static bool FileExists(std::string path);

private:
    std::string mPath;
    std::unique_ptr<FILE, int (*)(FILE*)> mStream{nullptr, std::fclose};
    char mMode[4];
};
