// Version texts as the update page reads and orders them, and apt's listing lines.
#include "pages/AppPackageVersionInfo.h"
#include "pages/AptPackage.h"
#include "pages/NUpdateBundle.h"

#include <gtest/gtest.h>

namespace {

TEST(AppPackageVersionInfo, ReadsFourNumbers)
{
    // The fourth number skips the words before it: "1.6.0~alpha.7" gives build 7, and
    // "2.0.0-rc1.3" gives 3, not the 1 attached to "rc". Absent numbers are 0, and a fifth one is
    // ignored.
    const struct {
        const char* text;
        int major, minor, patch, build;
    } cases[] = {
        {"1.6.0~alpha.7", 1, 6, 0, 7}, {"1.6.1", 1, 6, 1, 0}, {"2.0.0-rc1.3", 2, 0, 0, 3},
        {"", 0, 0, 0, 0},              {"7", 7, 0, 0, 0},     {"1.2.3.4.5", 1, 2, 3, 4},
    };
    for (const auto& c : cases) {
        const AppPackageVersionInfo info(c.text);
        EXPECT_EQ(info.major, c.major) << c.text;
        EXPECT_EQ(info.minor, c.minor) << c.text;
        EXPECT_EQ(info.patch, c.patch) << c.text;
        EXPECT_EQ(info.build, c.build) << c.text;
    }
}

// The package system's order: "~" before everything, the release after its
// pre-releases, epochs first, revisions last.
TEST(AppPackageVersionInfo, OrdersAsThePackageSystemDoes)
{
    // Digit runs compare as numbers, so 1.9 comes before 1.10. A text without an epoch counts as
    // epoch 0, so "1:0.1" is newer than "2.0". Letters sort before other signs, which puts "1.0a"
    // below "1.0+".
    const struct {
        const char* older;
        const char* newer;
    } cases[] = {
        {"1.6.0~alpha.7", "1.6.0"},
        {"1.6.0~alpha.6", "1.6.0~alpha.7"},
        {"1.6.0~alpha.7", "1.6.0~beta.1"},
        {"1.6.0~~", "1.6.0~"},
        {"1.5.9", "1.6.0~alpha.1"},
        {"1.6.0", "1.6.1"},
        {"1.9", "1.10"},
        {"2.0", "1:0.1"},
        {"1:1.0", "2:0.1"},
        {"1.0-1", "1.0-2"},
        {"1.0-9", "1.0-10"},
        {"1.0", "1.0-1"},
        {"1.0", "1.0a"},
        {"1.0a", "1.0+"},
        {"1.0", "1.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(AppPackageVersionInfo::Compare(c.older, c.newer), 0) << c.older << " < " << c.newer;
        EXPECT_GT(AppPackageVersionInfo::Compare(c.newer, c.older), 0) << c.newer << " > " << c.older;
        // The operator cannot rest on the four numbers alone: "1.6.0~alpha.7" has build 7 and
        // "1.6.0~beta.1" has build 1, yet alpha is the older.
        EXPECT_TRUE(AppPackageVersionInfo(c.older) < AppPackageVersionInfo(c.newer));
    }
    // Different texts can be the same version: leading zeros do not count, and an epoch or
    // revision of 0 equals none.
    const struct {
        const char* a;
        const char* b;
    } equal[] = {{"1.6.0", "1.6.0"}, {"1.06", "1.6"}, {"0:1.0", "1.0"}, {"1.0-0", "1.0"}};
    for (const auto& c : equal) {
        EXPECT_EQ(AppPackageVersionInfo::Compare(c.a, c.b), 0) << c.a << " = " << c.b;
    }
}

TEST(AptPackage, ParsesListingLines)
{
    const std::optional<AptPackage> plain = AptPackage::Parse("zandor-app/stable 1.6.0~alpha.6 arm64");
    // An ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "zandor-app");
    EXPECT_EQ(plain->suite, "stable");
    EXPECT_EQ(plain->version, "1.6.0~alpha.6");
    EXPECT_EQ(plain->architecture, "arm64");

    // The ",now" is cut off the suite, and the bracketed state after the architecture is ignored.
    const std::optional<AptPackage> installed = AptPackage::Parse("zandor-app/stable,now 1.6.0~alpha.7 arm64 [installed]");
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->suite, "stable");
    EXPECT_EQ(installed->version, "1.6.0~alpha.7");
    EXPECT_EQ(installed->architecture, "arm64");
}

TEST(AptPackage, MalformedLinesGiveNoPackage)
{
    // A line needs a name, a suite, a version and an architecture. "zandor-app/stable 1.6.0" fails
    // for want of the last, "/" has an empty name, and the warning has enough words but no slash.
    for (const char* line : {"", "Listing... Done", "Listing...", "zandor-app/stable", "zandor-app/stable 1.6.0",
                             "/", "WARNING: apt does not have a stable CLI interface."}) {
        EXPECT_FALSE(AptPackage::Parse(line)) << line;
    }
}

TEST(AptPackage, ListingKeepsLineOrder)
{
    // The header, the "\r\n" ending, the blank line and the missing final line break must neither
    // add nor lose an entry.
    const std::vector<AptPackage> packages = AptPackage::ParseListing(
        "Listing... Done\nzandor-app/stable 1.6.1 arm64\r\nzandor-app/stable,now 1.6.0~alpha.7 arm64 [installed]\n"
        "\nzandor-app/stable 1.5.9 arm64");
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].version, "1.6.1");
    EXPECT_EQ(packages[1].version, "1.6.0~alpha.7");
    EXPECT_EQ(packages[2].version, "1.5.9");
}

// Every package path runs through the folder "zandor-app": only the file name
// chooses a slot.
TEST(NUpdateBundle, InstallOrderPutsTheNamedPackagesLast)
{
    // Filled by InstallOrder: it tells whether the zandor-app package is among the paths.
    bool app = false;
    const std::string d = "/x/zandor-app/";
    // Six paths go in and five come out, because a named package has one slot: of the two drossel
    // files only drossel_2 remains. Unnamed packages come first in their given order, then
    // drossel, pemberly and zandor-app.
    const std::vector<std::string> order = NUpdateBundle::InstallOrder(
        {d + "zandor-app_1.6.deb", d + "drossel_1.deb", d + "libfoo.deb", d + "pemberly_2.deb", d + "drossel_2.deb",
         d + "tool.deb"},
        app);
    EXPECT_TRUE(app);
    EXPECT_EQ(order, (std::vector<std::string>{d + "libfoo.deb", d + "tool.deb", d + "drossel_2.deb",
                                               d + "pemberly_2.deb", d + "zandor-app_1.6.deb"}));
    // The flag still holds true from the first call, so this also shows that it is reset when the
    // package is absent, although the folder name contains "zandor-app".
    NUpdateBundle::InstallOrder({d + "drossel_1.deb", d + "other.deb"}, app);
    EXPECT_FALSE(app);
}

} // namespace
