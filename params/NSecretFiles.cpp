/*
 * Narrows the settings folder and the listed secret files to their owner by opening each without
 * following a link and setting the mode on the descriptor, so the thing changed is the thing
 * opened even if the path is replaced meanwhile. One name list serves both the name check and the
 * sweep over the folder.
 */
#include "params/NSecretFiles.h"

#include "utils/NFileDescriptor.h"
#include "utils/NFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const SECRET_FILES[] = {"password.xml"};

// The mode set on the thing at path itself, never on what a link points to.
bool SetMode(const std::string& path, mode_t mode, bool folder, std::string& error)
{
    // A file through the one opener: a FIFO at the access codes' name would hold the start.
    const int folderFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_DIRECTORY;
    const NFileDescriptor fd =
        folder ? NFileDescriptor(::open(path.c_str(), folderFlags)) : NFileReader::OpenWithoutLink(path);
    if (fd.Get() < 0) {
        // Nothing there yet counts as success: a first start has no such file to protect.
        if (errno == ENOENT) {
            return true;
        }
        error = "open " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool set = ::fchmod(fd.Get(), mode) == 0;
    if (!set) {
        error = "chmod " + path + ": " + std::strerror(errno);
    }
    return set;
}

} // namespace

bool NSecretFiles::HoldsSecret(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const char* secret : SECRET_FILES) {
        if (name == secret) {
            return true;
        }
    }
    return false;
}

bool NSecretFiles::Secure(const std::string& folder, std::string& error)
{
    std::string base = folder;
    // A trailing slash would make the system resolve a link despite O_NOFOLLOW; "setup//" becomes
    // "setup", while "/" stays.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    bool secured = SetMode(base, FOLDER_MODE, true, error);
    for (const char* secret : SECRET_FILES) {
        std::string fileError;
        // SetMode stands first so that each file is tried even after a failure; error keeps the
        // first reason.
        if (!SetMode(base + "/" + secret, SECRET_MODE, false, fileError) && secured) {
            error = fileError;
            secured = false;
        }
    }
    return secured;
}

bool NSecretFiles::SecureFile(const std::string& path, std::string& error)
{
    return SetMode(path, SECRET_MODE, false, error);
}
