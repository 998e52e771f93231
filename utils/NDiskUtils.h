#pragma once

#include <string>
#include <vector>

// Where removable disks (USB sticks) are mounted, from the block-device listing:
// the mount points below "/media" of partitions and whole disks.
class NDiskUtils {
public:
    // The first mount point, or the empty text.
    static std::string FindRemovableDisk();
    // Every mount point once, in listing order.
    static std::vector<std::string> FindAllRemovableDisks();

    // Whether a mount point from the listing may be used as a folder: an absolute
    // path below "/media" without any "..". The listing is outside text; a name that
    // climbs out of "/media" must never become the target of a copy or a delete.
    static bool IsAcceptableMountPath(const std::string& path);

    // The folder the reported mount points lie in ("" on the instrument: the real
    // root). A test points it at a sandbox, so that "/media/stick" is the sandbox's
    // "media/stick" folder; the check above applies to the reported path first.
    static void SetMountRoot(const std::string& root);
    static std::string GetMountRoot();

private:
    static std::vector<std::string> ListMountPoints();
};
