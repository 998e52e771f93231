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

private:
    static std::vector<std::string> ListMountPoints();
};
