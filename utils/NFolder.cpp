/*
 * Lists, copies and clears one folder. The constructor fixes the path and creates the folder when
 * it is missing; the scans then refill the file, age and folder lists that the other methods read.
 * A copy walks the tree by making an NFolder for each subfolder and its target, and CopyFile
 * passes each file's content through a temporary neighbour of the target. A folder that cannot be
 * read throws, while a file that cannot be copied is logged and left out of the result.
 */
#include "utils/NFolder.h"

#include "utils/NFileReader.h"
#include "utils/NFileWriter.h"
#include "utils/NLog.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string LastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        // tolower needs a value in the range of unsigned char; where char is signed, a byte above
        // 127 would arrive negative.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool EndsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

} // namespace

NFolder::NFolder() = default;

NFolder::NFolder(std::string path)
{
    if (path.empty()) {
        return;
    }
    mPath = RemoveSlash(NormalisePath(std::move(path)));
    std::error_code error;
    const fs::file_status status = fs::status(mPath, error);
    bool valid = false;
    if (error || status.type() == fs::file_type::not_found) {
        NLog::Log(&mLogSource, NLog::LOG_IO, NLog::LOG_LEVEL_4, "Cannot access %s", mPath.c_str());
    } else if (fs::is_directory(status)) {
        valid = true;
        NLog::Log(&mLogSource, NLog::LOG_IO, NLog::LOG_LEVEL_4, "%s Is a valid Folder", mPath.c_str());
    } else {
        NLog::Log(&mLogSource, NLog::LOG_IO, NLog::LOG_LEVEL_4, "%s Is not a valid folder", mPath.c_str());
    }
    if (!valid) {
        // Creates a missing folder together with its parents, and throws when a plain file already
        // has the name.
        CreateFolder(mPath);
    }
    mName = LastComponent(mPath);
}

void NFolder::ScanForFiles()
{
    mFiles.clear();
    mFileAges.clear();
    // One clock reading for the whole scan keeps the ages comparable. They are cut to whole
    // seconds, so files 1.2 and 1.9 seconds old both get 1.
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(AddSlash(mPath))) {
        // Other threads replace files through a temporary name: an entry renamed or
        // removed after the folder was read is no longer there, not an error.
        std::error_code gone;
        if (!entry.is_regular_file(gone)) {
            continue;
        }
        const fs::file_time_type written = entry.last_write_time(gone);
        if (gone) {
            continue;
        }
        const std::string path = entry.path().generic_string();
        mFiles.push_back(path);
        mFileAges[path] = std::chrono::duration_cast<std::chrono::seconds>(now - written).count();
    }
}

void NFolder::ScanForFolders()
{
    mFolders.clear();
    for (const fs::directory_entry& entry : fs::directory_iterator(AddSlash(mPath))) {
        std::error_code gone;
        if (entry.is_directory(gone)) {
            mFolders.push_back(entry.path().generic_string());
        }
    }
}

std::vector<std::string> NFolder::GetFileList(bool sorted)
{
    // Each call scans again. The unsorted list has the order in which the system gives the
    // entries, the sorted one has the youngest file first.
    ScanForFiles();
    if (!sorted) {
        return mFiles;
    }
    // The ages map is in path order, so a stable sort by age keeps path order among equals.
    std::vector<std::pair<std::string, int64_t>> byAge(mFileAges.begin(), mFileAges.end());
    std::stable_sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::string> result;
    for (const auto& entry : byAge) {
        result.push_back(entry.first);
    }
    return result;
}

std::string NFolder::GetNewestFile(const std::string& contained, const std::string& ending)
{
    ScanForFiles();
    std::string newest;
    int64_t newestAge = 0;
    for (const auto& [path, age] : mFileAges) {
        if (path.find(contained) == std::string::npos || !EndsWith(path, ending)) {
            continue;
        }
        // The strict comparison keeps the first path among equal ages: "a1" and "a2", both 5
        // seconds old, give "a1".
        if (newest.empty() || age < newestAge) {
            newest = path;
            newestAge = age;
        }
    }
    return newest;
}

std::string NFolder::GetFileName(unsigned int index) const
{
    // Indexes the list of the last scan and throws std::out_of_range past its end, so a scan has
    // to come first.
    return LastComponent(mFiles.at(index));
}

bool NFolder::ClearFolder()
{
    try {
        // This removes the folder itself too, hence the creation after it. A failure part way
        // returns false with some of the contents possibly gone.
        fs::remove_all(AddSlash(mPath));
        CreateFolder(mPath);
        return true;
    } catch (const std::exception& error) {
        NLog::Log(&mLogSource, NLog::LOG_IO, NLog::LOG_LEVEL_1, "Cannot clear %s: %s", mPath.c_str(), error.what());
        return false;
    }
}

std::vector<std::string> NFolder::CopyToAndReturnList(const std::string& destination, bool recursive,
                                                      const std::string& pattern,
                                                      const std::function<void(double)>& progress, bool overwrite,
                                                      const CopyFilter& accept)
{
    std::vector<std::string> copied;
    // Building the target creates the destination, so even a folder without a matching file gets
    // its counterpart.
    const NFolder target(destination);

    if (recursive) {
        ScanForFolders();
        for (const std::string& folder : mFolders) {
            // A link to a folder may point back up the tree; following it would copy for ever.
            if (fs::is_symlink(folder)) {
                continue;
            }
            NFolder sub(folder);
            // Subfolders are copied before this folder's own files, each into a folder of its name
            // below the destination.
            const std::vector<std::string> subCopied = sub.CopyToAndReturnList(
                AddSlash(NormalisePath(destination)) + sub.GetName(), recursive, pattern, progress, overwrite, accept);
            copied.insert(copied.end(), subCopied.begin(), subCopied.end());
        }
    }

    ScanForFiles();
    const size_t count = mFiles.size();
    for (size_t i = 0; i < count; ++i) {
        if (progress) {
            // Counts this folder's files alone, skipped ones included, and starts again at 0 in
            // each subfolder. Four files report 0, 25, 50 and 75, never 100.
            progress(static_cast<double>(i) / static_cast<double>(count) * 100.0);
        }
        const std::string& source = mFiles[i];
        const std::string name = "/" + LastComponent(source);
        // A "*" anywhere in the pattern takes every name. Otherwise the pattern is searched for in
        // the lower-cased name and must itself be in lower case: ".pdf" matches "/Report.PDF", and
        // "/rep" matches only names that begin with it.
        if (pattern.find('*') == std::string::npos && Lower(name).find(pattern) == std::string::npos) {
            continue;
        }
        // A link on a stick may point anywhere on the machine; only the file itself moves.
        if (fs::is_symlink(source)) {
            continue;
        }
        if (accept && !accept(source, target.GetPath() + name)) {
            continue;
        }
        if (CopyFile(source, target.GetPath() + name, overwrite)) {
            copied.push_back(source);
        }
    }
    return copied;
}

bool NFolder::CopyFile(const std::string& source, const std::string& target, bool overwrite) const
{
    if (!overwrite && NFileReader::FileExists(target.c_str())) {
        return false;
    }
    std::string content;
    if (!NFileReader::ReadWhole(source, content)) {
        NLog::Log(&mLogSource, NLog::LOG_IO, NLog::LOG_LEVEL_1, "Cannot read %s", source.c_str());
        return false;
    }
    // The old destination stays whole until a complete copy takes its place.
    const std::string partial = target + ".part";
    // A left-over (or planted) partial name may be a link; the copy must not write through it.
    std::error_code stale;
    fs::remove(partial, stale);
    NFileWriter writer(partial, NFileWriter::BINARY_WRITE);
    writer.Open();
    // The close has to succeed too, since buffered data may fail to be written only then; a failed
    // write skips it and leaves the stream to the destructor.
    const bool written = writer.Write(content) && writer.Close();
    std::error_code error;
    if (written) {
        // Both names lie in the same folder, so the rename replaces the target in one step instead
        // of copying.
        fs::rename(partial, target, error);
    }
    if (!written || error) {
        fs::remove(partial, error);
        NLog::Log(&mLogSource, NLog::LOG_IO, NLog::LOG_LEVEL_1, "Cannot write %s", target.c_str());
        return false;
    }
    return true;
}

std::string NFolder::GetCurrentWorkingDirectory()
{
    return RemoveSlash(fs::current_path().generic_string());
}

std::string NFolder::AddSlash(std::string text)
{
    if (text.empty() || text.back() != '/') {
        text += '/';
    }
    return text;
}

std::string NFolder::RemoveSlash(std::string text)
{
    // Takes off one slash at most. Without it, LastComponent of "/media/stick/" would be empty and
    // the folder would have no name.
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) {
        text.pop_back();
    }
    return text;
}

void NFolder::CreateFolder(std::string path)
{
    const fs::path folder(NormalisePath(std::move(path)));
    std::error_code error;
    // False without an error means that the folder was already there.
    if (fs::create_directories(folder, error) || !error) {
        return;
    }
    if (fs::is_directory(folder)) {
        return;
    }
    throw fs::filesystem_error("cannot create folder", folder, error);
}

std::string NFolder::NormalisePath(std::string path)
{
    // Every backslash changes, also one inside a file name, so "a\b" becomes "a/b".
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
