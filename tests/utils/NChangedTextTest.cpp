#include "utils/NChangedText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A listing that runs at every look: its complaint is told when it comes, when it
// changes, and again after a look that did not complain.
TEST(NChangedTextTest, TellsAComplaintOnlyWhenItChanges)
{
    struct Look {
        std::string errors;
        std::optional<std::string> told;
    };
    const std::vector<Look> looks = {
        {"", std::nullopt},
        {"ls: cannot access '/dev/input'\n", "ls: cannot access '/dev/input'"},
        {"ls: cannot access '/dev/input'\n", std::nullopt},
        {"ls: Permission denied\r\n", "ls: Permission denied"},
        {"", std::nullopt},
        {"ls: Permission denied\r\n", "ls: Permission denied"},
    };
    NChangedText last;
    for (std::size_t i = 0; i < looks.size(); ++i) {
        EXPECT_EQ(last.Take(looks[i].errors), looks[i].told) << "look " << i;
    }
}

} // namespace
