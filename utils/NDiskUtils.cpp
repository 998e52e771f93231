/*
 * Runs the block-device listing afresh for each query and turns its lines into folder paths.
 * ListMountPoints filters the lines and puts the mount root in front; FindRemovableDisk takes the
 * first result and FindAllRemovableDisks drops the repeats. The mount root is shared by the whole
 * process and is read and set under its lock.
 */
#include "utils/NDiskUtils.h"

#include "utils/NCommandRunner.h"
#include "utils/NProcessState.h"

#include <algorithm>
#include <mutex>

namespace {

// Every line feed and every carriage return ends a line; a last line without an
// ending counts when it is not empty.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        // A CR LF pair gives an extra empty line, which the search for "/media" later passes over.
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

std::mutex& RootLock()
{
    static std::mutex lock;
    return lock;
}

std::string& Root()
{
    static std::string root;
    return root;
}

const NProcessState::Registrar gRootState(NProcessState::UTILS, 20, "removable-disk root",
                                          [] { NDiskUtils::SetMountRoot(""); });

} // namespace

bool NDiskUtils::IsAcceptableMountPath(const std::string& path)
{
    // The slash in the prefix keeps out neighbours such as "/mediaother".
    if (path != "/media" && path.rfind("/media/", 0) != 0) {
        return false;
    }
    // Two dots anywhere refuse the path, so a plain folder name such as "a..b" is refused too.
    return path.find("..") == std::string::npos;
}

void NDiskUtils::SetMountRoot(const std::string& root)
{
    const std::lock_guard<std::mutex> hold(RootLock());
    Root() = root;
}

std::string NDiskUtils::GetMountRoot()
{
    const std::lock_guard<std::mutex> hold(RootLock());
    return Root();
}

std::vector<std::string> NDiskUtils::ListMountPoints()
{
    // The listing's own lines, filtered for "/media" here instead of by a shell pipe.
    const NCommandResult listing = NCommandRunner::Get()->Run({"lsblk"});
    std::vector<std::string> mountPoints;
    const std::string root = GetMountRoot();
    // The exit code is not looked at: a listing that started but ended badly still has its output
    // searched.
    if (!listing.mStarted) {
        return mountPoints;
    }
    for (const std::string& line : SplitLines(listing.mOutput)) {
        const size_t media = line.find("/media");
        if (media == std::string::npos) {
            continue;
        }
        if (line.find("part") == std::string::npos && line.find("disk") == std::string::npos) {
            continue;
        }
        // The mount point is a column of its own: "/mnt/x/media/y" is not below "/media".
        if (media > 0 && line[media - 1] != ' ' && line[media - 1] != '\t') {
            continue;
        }
        // The rest of the line is taken whole, so a name with spaces survives: "sdb1 8:17 1 14G 0
        // part /media/my stick" gives "/media/my stick".
        const std::string mountPoint = line.substr(media);
        if (!IsAcceptableMountPath(mountPoint)) {
            continue;
        }
        mountPoints.push_back(root + mountPoint);
    }
    return mountPoints;
}

std::string NDiskUtils::FindRemovableDisk()
{
    const std::vector<std::string> mountPoints = ListMountPoints();
    return mountPoints.empty() ? std::string() : mountPoints.front();
}

std::vector<std::string> NDiskUtils::FindAllRemovableDisks()
{
    std::vector<std::string> unique;
    for (const std::string& mountPoint : ListMountPoints()) {
        // The linear search keeps the listing order, which a sorted set would lose.
        if (std::find(unique.begin(), unique.end(), mountPoint) == unique.end()) {
            unique.push_back(mountPoint);
        }
    }
    return unique;
}
