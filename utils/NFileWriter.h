#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Writes one file: anew ("wb") or at its end ("a"). A path that is empty or cannot
// be opened has no stream, and writes do nothing. A link at the path is never
// followed: the program writes its logs and files into folders whose names others
// may know, and a planted link would steer those writes to any file its user may
// write; such a path cannot be opened.
class NFileWriter {
public:
    enum MODE {
        BINARY_WRITE = 0,
        APPEND = 1,
    };

    using Stream = std::unique_ptr<FILE, int (*)(FILE*)>;
    // The stream Open makes, for writers that keep their own (the log); a null
    // stream with errno set when the path cannot be opened, or is a link or no plain
    // file (ELOOP): a FIFO planted at a log's name would hold the log's thread.
    static Stream OpenWithoutLink(const std::string& path, MODE mode);

    NFileWriter(std::string path, MODE mode);
    virtual ~NFileWriter() = default;

    void Open();
    bool IsOpen() const { return mStream != nullptr; }
    // False when no stream is open or fewer bytes than the text holds were written.
    bool Write(const std::string& text);
    // Flushes and closes; false when data could not be written out.
    bool Close();

    static bool FileExists(std::string path);
    // Writes the file anew with content, through OpenWithoutLink: false (errno set)
    // when it cannot be opened or not every byte reached it. Quiet, for callers that
    // say themselves what failed (the content may be a picture).
    static bool WriteWhole(const std::string& path, const std::string& content);

private:
    std::string mPath;
    Stream mStream{nullptr, std::fclose};
    MODE mMode;
};
