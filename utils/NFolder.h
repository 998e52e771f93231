#pragma once

#include "utils/NLogSource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One folder: its files and sub-folders as the last scan found them, with the age
// of every file, and the operations the stores, backups and updates need. Paths
// may be given with backslashes; they are used with "/".
class NFolder {
public:
    NFolder();
    // Makes sure the folder exists (logging why it is created).
    explicit NFolder(std::string path);
    virtual ~NFolder() = default;

    void ScanForFiles();
    void ScanForFolders();
    // Rescans; sorted runs from the newest file to the oldest (equal ages in path order).
    std::vector<std::string> GetFileList(bool sorted);
    // Rescans; the newest file whose path contains contained and ends with ending.
    std::string GetNewestFile(const std::string& contained, const std::string& ending);
    // The last component of file index of the last scan.
    std::string GetFileName(unsigned int index) const;
    // Deletes the folder with everything in it and creates it again; false on failure.
    bool ClearFolder();

    // Copies the files whose lower-case name contains pattern (every file when the
    // pattern holds "*") into destination, the sub-folders' files into sub-folders of
    // the same names first when recursive. progress (may be empty) hears i / n * 100
    // before file i of each folder. A destination file is replaced only when
    // overwrite is set, and only by a complete copy. Returns the source paths of the
    // files actually copied: sub-folders' first, then this folder's. Links are never
    // followed: a linked file or folder is left out. accept (may be empty) can refuse a
    // file by its source and target paths.
    using CopyFilter = std::function<bool(const std::string& source, const std::string& target)>;
    std::vector<std::string> CopyToAndReturnList(const std::string& destination, bool recursive,
                                                 const std::string& pattern,
                                                 const std::function<void(double)>& progress, bool overwrite,
                                                 const CopyFilter& accept = CopyFilter());

    const std::string& GetPath() const { return mPath; }
    const std::string& GetName() const { return mName; }
    const std::vector<std::string>& GetFiles() const { return mFiles; }
    const std::vector<std::string>& GetFolders() const { return mFolders; }
    const std::map<std::string, int64_t>& GetFileAges() const { return mFileAges; }

    static std::string GetCurrentWorkingDirectory();
    static std::string AddSlash(std::string text);
    static std::string RemoveSlash(std::string text);
    // Creates the folder and its missing parents; a failure throws the file-system error.
    static void CreateFolder(std::string path);
    // Every backslash as "/".
    static std::string NormalisePath(std::string path);

private:
    bool CopyFile(const std::string& source, const std::string& target, bool overwrite) const;

    std::string mPath;
    std::string mName;
    NLogSource mLogSource{"Folder"};
    std::vector<std::string> mFiles;
    std::vector<std::string> mFolders;
    std::map<std::string, int64_t> mFileAges;
};
