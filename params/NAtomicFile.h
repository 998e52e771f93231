#pragma once

#include <string>

// Puts new contents in place of a file so that, whatever moment the power is cut,
// the path holds either the whole old file or the whole new one. The contents go
// to path + ".tmp", which is flushed to the disk and then renamed over the path;
// the folder is flushed last so that the rename itself survives. The old file is
// never removed first.
class NAtomicFile {
public:
    static std::string TemporaryPath(const std::string& path) { return path + ".tmp"; }

    // False with the reason in error: the old file is then untouched and no
    // temporary file is left behind.
    static bool Replace(const std::string& path, const std::string& content, std::string& error);
    // Replace, except that a file which already holds exactly these contents (a
    // plain file, with the mode a new one would get, no temporary file beside it)
    // is only flushed: the settings are written at every start and mostly come out
    // unchanged, and rewriting each costs two flushes to the disk.
    static bool ReplaceIfDifferent(const std::string& path, const std::string& content, std::string& error);
    // Moves a complete file (a temporary copy left by an interrupted save) in place
    // of path, durably.
    static bool Promote(const std::string& from, const std::string& path, std::string& error);
    // A copy of a rejected file next to it, so that a file the reader refused is not
    // lost when the next save writes over it.
    static bool KeepCopy(const std::string& path, const std::string& copyPath, std::string& error);
    // True when something exists at path that holds at least one byte.
    static bool HasContent(const std::string& path);
};
