/*
 * Checks how an address such as machine.xml:/hardware/ is split into a file name and folders. A
 * table of texts runs through one loop, and a failure names the text it came from.
 */
#include "params/NSetupAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct AddressCase {
    std::string text;
    std::string fileName;
    // Leaves out the empty piece after a closing slash, which GetFolder still returns:
    // "a.xml:/x/y/" counts 2, yet GetFolder(2) gives "" and not "(none)".
    unsigned folders;
    // GetFolder(0), GetFolder(1), GetFolder(2)
    std::vector<std::string> folder;
};

TEST(NSetupAddress, SplitsFileNameAndFolders)
{
    const std::vector<AddressCase> cases = {
        {"machine.xml:/hardware/", "machine.xml", 1, {"hardware", "", "(none)"}},
        {"password.xml:/", "password.xml", 0, {"", "(none)", "(none)"}},
        {"commPreferences.xml:/Serial/", "commPreferences.xml", 1, {"Serial", "", "(none)"}},
        {"a.xml:/x/y", "a.xml", 2, {"x", "y", "(none)"}},
        {"a.xml:/x/y/", "a.xml", 2, {"x", "y", ""}},
        {"plain.xml", "plain.xml", 0, {"(none)", "(none)", "(none)"}},
        // A file name holding "/" shifts the folders: the search starts at the second
        // character, not at ":/".
        {"sub/f.xml:/x/", "sub/f.xml", 1, {"f.xml:", "x", ""}},
    };
    for (const AddressCase& entry : cases) {
        SCOPED_TRACE(entry.text);
        const NSetupAddress address(entry.text);
        EXPECT_EQ(address.GetFileName(), entry.fileName);
        EXPECT_EQ(address.GetNumberOfFolder(), entry.folders);
        // Runs over the expected texts, not the count, so that indexes past the last folder are
        // checked too.
        for (unsigned i = 0; i < entry.folder.size(); ++i) {
            EXPECT_EQ(address.GetFolder(i), entry.folder[i]) << "folder " << i;
        }
    }
}

} // namespace
