#include "params/NAtomicFile.h"

#include "params/NSecretFiles.h"
#include "utils/NFileDescriptor.h"
#include "utils/NFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Fail(std::string& error, const std::string& what)
{
    error = what + ": " + std::strerror(errno);
    return false;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& content)
{
    const char* data = content.data();
    size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

bool FlushFolder(const std::string& path, std::string& error)
{
    const std::string folder = FolderOf(path);
    NFileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return Fail(error, "open folder " + folder);
    }
    // Some file systems cannot flush a folder; the rename is then as durable as
    // they make it.
    if (::fsync(fd.Get()) != 0 && errno != EINVAL) {
        return Fail(error, "fsync folder " + folder);
    }
    return true;
}

// True when path is a plain file (not a link) that holds exactly content with the
// mode Replace would give it, and nothing waits at its temporary name (a reader may
// prefer that copy); the file is then flushed, as a fresh write would have been.
bool HoldsDurably(const std::string& path, const std::string& content)
{
    struct stat temporary {};
    if (::lstat(NAtomicFile::TemporaryPath(path).c_str(), &temporary) == 0 || errno != ENOENT) {
        return false;
    }
    // Through the one opener: a FIFO at the name would hold the save until someone wrote to it.
    const NFileDescriptor fd = NFileReader::OpenWithoutLink(path);
    struct stat status {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<size_t>(status.st_size) != content.size()) {
        return false;
    }
    if (NSecretFiles::HoldsSecret(path) && (status.st_mode & 07777) != NSecretFiles::CreationMode(path)) {
        return false;
    }
    std::string held(content.size(), '\0');
    size_t got = 0;
    while (got < held.size()) {
        const ssize_t read = ::read(fd.Get(), &held[got], held.size() - got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            return false;
        }
        got += static_cast<size_t>(read);
    }
    if (held != content || ::fsync(fd.Get()) != 0) {
        return false;
    }
    std::string ignored;
    return FlushFolder(path, ignored);
}

} // namespace

bool NAtomicFile::ReplaceIfDifferent(const std::string& path, const std::string& content, std::string& error)
{
    return HoldsDurably(path, content) || Replace(path, content, error);
}

bool NAtomicFile::Replace(const std::string& path, const std::string& content, std::string& error)
{
    const std::string temporary = TemporaryPath(path);
    bool written = false;
    {
        // A link at the temporary name (planted on a stick, say) is never written
        // through: the file it points to is not this file's to replace.
        const mode_t mode = NSecretFiles::CreationMode(path);
        // A FIFO there is refused at once too: the save would wait for a reader for good.
        NFileDescriptor fd = NFileReader::OpenWithoutLink(temporary, O_WRONLY | O_CREAT | O_TRUNC, mode);
        if (fd.Get() < 0) {
            return Fail(error, "open " + temporary);
        }
        // A temporary file left by an earlier run keeps its old mode through O_TRUNC.
        if (NSecretFiles::HoldsSecret(path) && ::fchmod(fd.Get(), mode) != 0) {
            Fail(error, "chmod " + temporary);
        } else if (!WriteAll(fd.Get(), content)) {
            Fail(error, "write " + temporary);
        } else if (::fsync(fd.Get()) != 0) {
            Fail(error, "fsync " + temporary);
        } else if (!fd.Close()) {
            Fail(error, "close " + temporary);
        } else {
            written = true;
        }
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        Fail(error, "rename " + temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    return FlushFolder(path, error);
}

bool NAtomicFile::Promote(const std::string& from, const std::string& path, std::string& error)
{
    if (::rename(from.c_str(), path.c_str()) != 0) {
        return Fail(error, "rename " + from);
    }
    return FlushFolder(path, error);
}

bool NAtomicFile::KeepCopy(const std::string& path, const std::string& copyPath, std::string& error)
{
    // The rejected file itself, never what a link at its name points to, and never
    // written through a link at the copy's name; the copy keeps the file's mode, so
    // a copy of the access codes stays the user's alone.
    const auto fail = [&] { return Fail(error, "copy " + path + " to " + copyPath); };
    const NFileDescriptor from = NFileReader::OpenWithoutLink(path);
    struct stat status {};
    std::string content;
    if (from.Get() < 0 || ::fstat(from.Get(), &status) != 0 || !NFileReader::ReadWhole(from, content)) {
        return fail();
    }
    const mode_t mode = status.st_mode & 0777;
    NFileDescriptor to = NFileReader::OpenWithoutLink(copyPath, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (to.Get() < 0 || ::fchmod(to.Get(), mode) != 0 || !WriteAll(to.Get(), content) || !to.Close()) {
        return fail();
    }
    return true;
}

bool NAtomicFile::HasContent(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && status.st_size > 0;
}
