/*
 * Tests NToolAssembly in three steps: how a store file name leads to its catalog file, what
 * reading a store file yields, and how measures stay tied to tool dimensions. StoreFixture works
 * on real files and needs the process library loaded before an assembly is read. Measures builds a
 * small assembly in memory and connects the links by hand. After that, a change on either side
 * reaches the other without an update call, so the tests set one value and read the other at once.
 */
#include "process/NBevelTool.h"
#include "process/NCylinderTool.h"
#include "process/NProcessDataLibrary.h"
#include "process/NToolAssembly.h"
#include "process/NToolStoreLocation.h"
#include "tests/process/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace ProcessTest;

// The file name is cut at its first space: "90825 Wheel set.xml" gives "90825", hence 90825.xml in
// the catalog folder. The other cases give no default: a name without a space, a space that is in
// the folder and not in the name, and a path without a folder.
TEST(ToolAssembly, DefaultFileFollowsTheStoreFileName)
{
    const struct {
        const char* mFile;
        const char* mDefault;
    } cases[] = {
        {"./setup/toolstore/90825 Wheel set.xml", "./defaults/toolCatalog/90825.xml"},
        {"./setup/toolstore/90825.xml", ""},
        {"./my store/c.xml", ""},
        {"90825 Wheel set.xml", ""},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(NToolAssembly::DefaultFileFor(entry.mFile, "./defaults/toolCatalog/"), entry.mDefault) << entry.mFile;
    }
    NToolAssembly catalog("./defaults/toolCatalog/90825 Wheel set.xml", nullptr, nullptr, "");
    // The constructor applies the same rule to its own path, using the folder passed as its last
    // argument.
    EXPECT_EQ(catalog.mFile.GetDefaultPath(), "90825.xml");
}

// The members are built in declaration order, so the scratch folder exists before the copies and
// is removed after the library is gone. Load() has to wait for the body, because its files are not
// there until the copies are done.
struct StoreFixture : ::testing::Test {
    StoreFixture()
    {
        CopyFolder(ShippedDefaults() + "/process", "./defaults/process");
        CopyFolder(ShippedDefaults() + "/toolCatalog", "./defaults/toolCatalog");
        CopyFolder(ShippedDefaults() + "/process", "./setup/process");
        std::filesystem::create_directories("./setup/toolstore");
        processData.Load();
    }
    Scratch scratch;
    NProcessDataLibrary processData;
};

TEST_F(StoreFixture, StoreFileTakesItsToolsAndMeasuresFromTheCatalogFile)
{
    const std::string path = "./setup/toolstore/90825 Wheel set.xml";
    NToolAssembly assembly(path, &processData, nullptr, "./defaults/toolCatalog/");
    // Nothing has written the store file yet, so this read falls back to the catalog file and then
    // creates the store file from it.
    assembly.ReadFile();
    ASSERT_EQ(assembly.mTools.size(), 4u);
    EXPECT_EQ(assembly.mTools[0]->mName.GetValue(), "Roughing");
    EXPECT_EQ(assembly.mTools[1]->mGeometry.GetValue(), "BEVEL");
    // The factory tool is a prototype to copy from. If the assembly held the prototype itself,
    // editing its radius would change every cylinder made later.
    EXPECT_NE(assembly.mTools[0].get(), assembly.FindFactoryTool("CYLINDER"));
    EXPECT_EQ(assembly.mTools[2]->mUid.GetValue(), 3);
    EXPECT_EQ(assembly.mTools[3]->mCounterID.GetValue(), "90825-P");
    auto* bevel = dynamic_cast<NBevelTool*>(assembly.mTools[1].get());
    ASSERT_NE(bevel, nullptr);
    // The angle is kept in radians, so 110 degrees comes back through a conversion and is compared
    // with a tolerance.
    EXPECT_NEAR(bevel->mAngle.GetDegrees(), 110.0, 1e-9);
    // The same pointer, not an equal copy: the tool refers to the entry inside the library, so the
    // library must live as long as the assembly is used.
    EXPECT_EQ(assembly.mTools[1]->mToolProcessData.mToolType, processData.GetToolType("FINISHING_WHEEL"));
    EXPECT_EQ(assembly.mId.GetValue(), "90825");
    EXPECT_FALSE(assembly.mCanDoFourAxes.GetValue());

    ASSERT_EQ(assembly.mMeasures.size(), 2u);
    EXPECT_DOUBLE_EQ(assembly.mMeasures[0]->mValue.GetValue(), 10.0);
    EXPECT_EQ(assembly.mMeasures[0]->mValue.GetName(), "Roughing radius");
    EXPECT_TRUE(assembly.mMeasures[0]->mValue.IsVisible());
    EXPECT_DOUBLE_EQ(assembly.mMeasures[1]->mValue.GetValue(), 20.0);
    // The store file was written with everything the catalog gave.
    const std::string saved = ReadAll(path);
    EXPECT_NE(saved.find("<processData>POLISHING_WHEEL</processData>"), std::string::npos);
    EXPECT_NE(saved.find("<toolDimension>radius</toolDimension>"), std::string::npos);
}

// Reading goes tool by tool and throws at the first unknown geometry. A was already added and
// stays, B fails, and C is never reached although BEVEL is known.
TEST_F(StoreFixture, UnknownGeometryStopsTheReadingWithTheToolsBeforeIt)
{
    const std::string path = "./setup/toolstore/odd.xml";
    WriteAll(path, "<?xml version=\"1.0\"?>\n<root><id>1</id><toolAssembly>"
                   "<tool><name>A</name><geometry>CYLINDER</geometry></tool>"
                   "<tool><name>B</name><geometry>SPHERE</geometry></tool>"
                   "<tool><name>C</name><geometry>BEVEL</geometry></tool></toolAssembly></root>\n");
    NToolAssembly assembly(path, &processData, nullptr, "");
    EXPECT_NE(ErrorOf([&] { assembly.ReadFile(); }).find("Trying to create a tool geometry that doesn't exist."),
              std::string::npos);
    ASSERT_EQ(assembly.mTools.size(), 1u);
    EXPECT_EQ(assembly.mTools[0]->mName.GetValue(), "A");
    // An unknown tool type leaves the tool without machining data.
    EXPECT_EQ(assembly.mTools[0]->mToolProcessData.mToolType, nullptr);
}

// An assembly built in memory with the measures of the examples.
struct Measures : ::testing::Test {
    Measures()
    {
        // T1 has z 10 and radius 4.5, T2 has z 4; the numbers in the tests below start from these.
        // The values are set first because AddTool takes over the tools.
        auto t1 = std::make_unique<NCylinderTool>("T1");
        auto t2 = std::make_unique<NCylinderTool>("T2");
        t1->mZ.SetValue(10);
        t2->mZ.SetValue(4);
        t1->mRadius.SetValue(4.5);
        assembly.AddTool(std::move(t1));
        assembly.AddTool(std::move(t2));
    }
    // Builds a measure as reading a file would, then connects it. The returned reference stays
    // good when more measures are added, since the vector holds pointers to them.
    NToolAssemblyMeasure& Add(const char* type, const char* toolA, const char* dimensionA, const char* toolB = "",
                              const char* dimensionB = "")
    {
        assembly.mMeasures.push_back(
            std::make_unique<NToolAssemblyMeasure>(type, static_cast<unsigned>(assembly.mMeasures.size())));
        NToolAssemblyMeasure& measure = *assembly.mMeasures.back();
        // The names must be in place before ConnectMeasureLink, which uses them to find the tool
        // and its dimension.
        measure.mLinks[0]->mToolName.SetValue(toolA);
        measure.mLinks[0]->mToolDimension.SetValue(dimensionA);
        // The type decides how many links a measure gets. "Abs" has one, so the second pair of
        // names is left unused for it.
        if (measure.mLinks.size() > 1) {
            measure.mLinks[1]->mToolName.SetValue(toolB);
            measure.mLinks[1]->mToolDimension.SetValue(dimensionB);
        }
        for (const auto& link : measure.mLinks) {
            assembly.ConnectMeasureLink(link.get());
        }
        return measure;
    }
    NTool& Tool(int n) { return *assembly.mTools[static_cast<size_t>(n)]; }
    Scratch scratch;
    NToolAssembly assembly{"./setup/toolstore/m.xml", nullptr, nullptr, ""};
};

// Reading gives 10 - 4 = 6. Writing 8 moves the first tool to 4 + 8 = 12 and leaves the second
// alone. Moving the second to 5 then gives 12 - 5 = 7.
TEST_F(Measures, DifferencesFollowAndWriteBack)
{
    NToolAssemblyMeasure& aMinusB = Add("Diff(A-B)", "T1", "z", "T2", "z");
    EXPECT_DOUBLE_EQ(aMinusB.mValue.GetValue(), 6.0);
    aMinusB.mValue.SetValue(8);
    EXPECT_DOUBLE_EQ(Tool(0).mZ.GetValue(), 12.0);
    EXPECT_DOUBLE_EQ(aMinusB.mValue.GetValue(), 8.0);
    Tool(1).mZ.SetValue(5);
    EXPECT_DOUBLE_EQ(aMinusB.mValue.GetValue(), 7.0);
}

// Reading gives 4 - 10 = -6. Writing -2 again moves the first tool, now to 4 - (-2) = 6.
TEST_F(Measures, ReversedDifference)
{
    NToolAssemblyMeasure& bMinusA = Add("Diff(B-A)", "T1", "z", "T2", "z");
    EXPECT_DOUBLE_EQ(bMinusA.mValue.GetValue(), -6.0);
    bMinusA.mValue.SetValue(-2);
    EXPECT_DOUBLE_EQ(Tool(0).mZ.GetValue(), 6.0);
}

TEST_F(Measures, EqualityMakesTheFirstDimensionTheSecond)
{
    Tool(0).mZ.SetValue(3);
    Tool(1).mZ.SetValue(5);
    // Connecting is enough to make the two equal: T1 goes from 3 to 5 before any value is written
    // to the measure.
    NToolAssemblyMeasure& equal = Add("Equ", "T1", "z", "T2", "z");
    EXPECT_DOUBLE_EQ(Tool(0).mZ.GetValue(), 5.0);
    EXPECT_DOUBLE_EQ(equal.mValue.GetValue(), 0.0);
}

TEST_F(Measures, AbsoluteValueWithItsDefault)
{
    NToolAssemblyMeasure& radius = Add("Abs", "T1", "radius");
    EXPECT_DOUBLE_EQ(radius.mValue.GetValue(), 4.5);
    EXPECT_DOUBLE_EQ(radius.mValue.GetDefaultValue(), 0.0);
    radius.mValue.SetValue(5);
    EXPECT_DOUBLE_EQ(Tool(0).mRadius.GetValue(), 5.0);
    // Six decimals travel through the link.
    radius.mValue.SetValue(1.23456789);
    EXPECT_EQ(Tool(0).mRadius.ToString(), "1.234568");
}

// A link without a target counts as zero and does not throw, so the difference is 0 - 4 = -4. An
// unknown dimension reads zero too, and an unknown measure type gets no links.
TEST_F(Measures, LinkToAMissingToolReadsZero)
{
    NToolAssemblyMeasure& missing = Add("Diff(A-B)", "T9", "z", "T2", "z");
    EXPECT_EQ(missing.mLinks[0]->GetTarget(), nullptr);
    EXPECT_DOUBLE_EQ(missing.mValue.GetValue(), -4.0);
    NToolAssemblyMeasure& badDimension = Add("Abs", "T1", "height");
    EXPECT_DOUBLE_EQ(badDimension.mValue.GetValue(), 0.0);
    NToolAssemblyMeasure unknown("Ratio", 0);
    EXPECT_TRUE(unknown.mLinks.empty());
}

TEST_F(Measures, InstallationReachesEveryTool)
{
    NToolStoreLocation location("DRILL", true, 1);
    // The assembly keeps a pointer to this local object, which dies before the fixture does; the
    // later SetLocation(nullptr) lets go of it in time.
    assembly.SetLocation(&location);
    EXPECT_TRUE(assembly.mIsInstalled.GetValue());
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(Tool(n).GetLocation(), &location);
        EXPECT_TRUE(Tool(n).mInstalled.GetValue());
        EXPECT_FALSE(Tool(n).mNotInstalled.GetValue());
    }
    assembly.SetLocation(nullptr);
    EXPECT_FALSE(assembly.mIsInstalled.GetValue());
    // A tool without a location throws instead of returning null, so callers have to ask
    // HasLocation() first.
    EXPECT_THROW(Tool(1).GetLocation(), NUtils::NWException);
    EXPECT_TRUE(Tool(1).mNotInstalled.GetValue());
}

} // namespace
