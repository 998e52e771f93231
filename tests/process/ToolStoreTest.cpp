/*
 * Runs the tool and chuck stores on files written into a scratch folder: which file names are
 * accepted, what is read from them, and what happens to a file that cannot be read. The
 * InstalledStore fixture adds the shipped defaults and two installed assemblies, U1 and U2, then
 * loads an NProcessData. On that, GetListOfTool is checked directly and NLensToolSelection on top
 * of it, where material, edge type, stored ids and installation decide which item is chosen. Files
 * have to be in place before Load, since that is when they are read.
 */
#include "params/NListParam.h"
#include "params/NSetupSystem.h"
#include "process/NChuckStore.h"
#include "process/NLensToolSelection.h"
#include "process/NProcessData.h"
#include "tests/process/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ProcessTest;
namespace fs = std::filesystem;

const std::string VALID = "valid=\"yes\" empty=\"no\"";

// The result lists no tools. Where a test finds tools in such an assembly, they come from the
// catalog files copied into ./defaults/toolCatalog.
std::string StoreAssemblyXml(const std::string& id, const std::string& uid, bool fourAxes)
{
    return "<?xml version=\"1.0\"?>\n<root><id>" + id + "</id><uid>" + uid + "</uid><CanDoFourAxes>" +
           (fourAxes ? "true" : "false") + "</CanDoFourAxes></root>\n";
}

TEST(ToolStoreFolder, FileNameRulesWithTheirReasons)
{
    const struct {
        const char* mPath;
        const char* mReason;
    } cases[] = {
        {"./setup/toolstore/A.xml", ""},
        {"./setup/toolstore/A - Copy.xml", "copy"},
        {"./setup/toolstore/A.counters.xml", "not valid"},
        {"./setup/toolstore/A - Copy.counters.xml", "not valid and or copy"},
        {"./setup/toolstore/notes.txt", "not valid"},
        {"./setup/toolstore/B.xml.bak", "not valid"},
        {"./setup/toolstore/x.xml.xml", "not valid"},
        {"./setup/toolstore/A - Copy.txt", "not valid and or copy"},
    };
    // An empty reason means the file is accepted. The name and the copy mark are judged separately
    // and the reasons joined, so A - Copy.txt fails on both. Ending in .xml is not enough:
    // x.xml.xml and A.counters.xml are turned down.
    for (const auto& entry : cases) {
        EXPECT_EQ(NToolStoreListOfAssembly::RejectionOf(entry.mPath), entry.mReason) << entry.mPath;
    }
}

TEST(ToolStoreFolder, OnlyAcceptedFilesAreReadAndTheOthersLogged)
{
    Scratch scratch;
    for (const char* name : {"A.xml", "A - Copy.xml", "A.counters.xml", "notes.txt", "B.xml.bak"}) {
        WriteAll(std::string("./setup/toolstore/") + name, StoreAssemblyXml("1", name, false));
    }
    NToolStore store(nullptr, nullptr);
    store.mListOfAssembly.Load();
    ASSERT_EQ(store.mListOfAssembly.mAssemblies.size(), 1u);
    EXPECT_EQ(store.mListOfAssembly.mAssemblies[0]->mUid.GetValue(), "A.xml");
    EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, "Ignoring file <./setup/toolstore/A - Copy.xml> because copy"));
    EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, "Ignoring file <./setup/toolstore/A.counters.xml> because not valid"));
    EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, "Ignoring file <./setup/toolstore/B.xml.bak> because not valid"));
}

TEST(ChuckStoreFolder, ChucksFromTheirFilesAndTheTwoClamps)
{
    Scratch scratch;
    NSetupSystem::GetSetup()->mBaseFolder = "./setup/";
    WriteAll("./setup/ChuckStore/Chuck A.xml", "<?xml version=\"1.0\"?>\n<root><name " + VALID + ">Chuck A</name><uid " +
                                                   VALID + ">7</uid><ASize " + VALID + ">25</ASize></root>\n");
    // B.xml has an acceptable name but lies in a subfolder; it must not be loaded, and the log
    // check below leaves it out.
    for (const char* ignored : {"Chuck A - Copy.xml", "a.counters.xml", "notes.txt", "a.xml.xml", "sub/B.xml"}) {
        WriteAll(std::string("./setup/ChuckStore/") + ignored, "<?xml version=\"1.0\"?>\n<root/>\n");
    }
    {
        NChuckStore store;
        store.Load();
        ASSERT_EQ(store.mChucks.size(), 1u);
        const NChuck& chuck = *store.mChucks[0];
        EXPECT_EQ(chuck.mName.GetValue(), "Chuck A");
        EXPECT_EQ(chuck.mUid.GetValue(), 7);
        EXPECT_EQ(chuck.mASize.GetValue(), 25);
        // The file gives no BSize, so 20 is the value a chuck starts with. The clamps below appear
        // without a file of their own.
        EXPECT_EQ(chuck.mBSize.GetValue(), 20);
        ASSERT_EQ(store.mClamps.size(), 2u);
        EXPECT_EQ(store.mClamps[0]->mName.GetValue(), "19x19");
        EXPECT_EQ(store.mClamps[1]->mUid.GetValue(), 2);
        EXPECT_EQ(store.mClamps[1]->mASize.GetValue(), 17);
        for (const char* ignored : {"Chuck A - Copy.xml", "a.counters.xml", "notes.txt", "a.xml.xml"}) {
            EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, std::string("Ignoring file <./setup/ChuckStore/") + ignored + ">"));
        }
        // The key is the bare file name under ChuckStore/, whatever folder the path had. Both
        // kinds of slash separate, so C:\store\B.xml loses its drive and folder.
        EXPECT_EQ(NChuckStore::SetupKeyOf("./setup/ChuckStore/Chuck A.xml"), "ChuckStore/Chuck A.xml");
        EXPECT_EQ(NChuckStore::SetupKeyOf("C:\\store\\B.xml"), "ChuckStore/B.xml");

        // A selection list, when one is set, installs the chosen chuck only.
        NListParam selection;
        selection.AddItem("none", "", 0, true, nullptr);
        // The item points at the chuck itself, which the store keeps owning; the none item carries
        // null, and choosing it uninstalls the chuck.
        selection.AddItem("A", "", 1, true, store.mChucks[0].get());
        store.mChuckSelection = &selection;
        selection.AddObserver(&store);
        selection.GoToID(1);
        EXPECT_TRUE(chuck.mInstalled.GetValue());
        selection.GoToID(0);
        EXPECT_FALSE(chuck.mInstalled.GetValue());
        selection.RemoveObserver(&store);
    }
}

// A machine with the shipped libraries, the wheel set at the main spindle and the
// drill set at the drill spindle.
struct InstalledStore : ::testing::Test {
    // The uids tie the files together: toolsInstalled.xml names U1 for the main spindle and U2 for
    // the drill, and the two store files carry those uids. All of it is written before
    // data.Load(), and the material list is filled afterwards, from the loaded library.
    InstalledStore()
    {
        NSetupSystem::GetSetup()->mBaseFolder = "./setup/";
        fs::copy_file(ShippedDefaults() + "/materials.xml", "./defaults/materials.xml");
        CopyFolder(ShippedDefaults() + "/process", "./defaults/process");
        CopyFolder(ShippedDefaults() + "/toolCatalog", "./defaults/toolCatalog");
        WriteAll("./setup/toolsInstalled.xml", "<?xml version=\"1.0\"?>\n<root><MainSpindleUID " + VALID +
                                                   ">U1</MainSpindleUID><DrillUID " + VALID + ">U2</DrillUID></root>\n");
        WriteAll("./setup/toolstore/90825 U1.xml", StoreAssemblyXml("90825", "U1", false));
        WriteAll("./setup/toolstore/90826 U2.xml", StoreAssemblyXml("90826", "U2", true));
        data.Load();
        data.mMaterialLibrary.UpdateMaterialList(&material);
        edgeType.AddItem("?", "", 0, false);
        edgeType.AddItem("PLASTIC", "", 1);
        edgeType.AddItem("METAL", "", 2);
        edgeType.AddItem("RIMLESS", "", 3);
        edgeType.AddItem("GROOVE", "", 4);
        edgeType.GoToID(2);
    }
    // By uid: the folder lists its files in no particular order.
    NToolAssembly& Assembly(const std::string& uid)
    {
        // The reference points into data, so it lasts as long as the loaded assembly does. An
        // unknown uid throws, which ends the test with the uid in the message.
        for (const auto& assembly : data.mToolStore.mListOfAssembly.mAssemblies) {
            if (assembly->mUid.GetValue() == uid) {
                return *assembly;
            }
        }
        throw std::runtime_error("no assembly " + uid);
    }
    // Label and validity of every item after the fixed ones, sorted: the store lists
    // its assemblies in folder order.
    static std::vector<std::string> Items(const NListParam& list)
    {
        std::vector<std::string> items;
        for (int n = 0; n < list.GetItemCount(); ++n) {
            const auto item = list.GetListItem(n);
            // Fixed items have negative ids and are skipped. A tool that is listed but cannot be
            // chosen gets a minus, as in Flat-; duplicates are kept.
            if (item->mId >= 0) {
                items.push_back(item->mLabel + (item->mSelectable ? "+" : "-"));
            }
        }
        std::sort(items.begin(), items.end());
        return items;
    }

    Scratch scratch;
    NProcessData data;
    NListParam material;
    NListParam edgeType;
};

TEST_F(InstalledStore, ToolListForAPhaseFollowsTheBevelRule)
{
    NListParam list;
    // The fourth argument says whether the edge is flat, the last whether the bevel rule applies.
    // With both true, Flat and Groove can be chosen; with the fourth false, further down, the same
    // four tools are listed with the signs reversed.
    data.mToolStore.GetListOfTool(&list, "CR39", "Grooving", true, true);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Bevel-", "Flat+", "Groove+", "Safety bevel-"}));
    for (int n = 0; n < list.GetItemCount(); ++n) {
        if (list.GetListItem(n)->mLabel == "Bevel") {
            EXPECT_EQ(list.GetListItem(n)->mId, 2);
            // The item points at the tool inside its assembly, not at a copy; Bevel, with id 2, is
            // the second tool of U1.
            EXPECT_EQ(list.GetListItem(n)->mData, Assembly("U1").mTools[1].get());
        }
    }
    list.ClearItems();
    data.mToolStore.GetListOfTool(&list, "CR39", "Grooving", false, true);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Bevel+", "Flat-", "Groove-", "Safety bevel+"}));
    list.ClearItems();
    // Without the rule every installed tool that has the phase can be chosen.
    data.mToolStore.GetListOfTool(&list, "CR39", "Shelving", false, false);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Groove+", "Safety bevel+"}));
    // Twice without clearing: twice the items.
    data.mToolStore.GetListOfTool(&list, "CR39", "Shelving", false, false);
    EXPECT_EQ(list.GetItemCount(), 4);
    list.ClearItems();
    data.mToolStore.GetListOfTool(&list, "Wood", "Grooving", false, true);
    data.mToolStore.GetListOfTool(&list, "CR39", "Sanding", false, true);
    // A material or phase that matches nothing adds no item at all; the fixed ones belong to
    // NLensToolSelection, not to the store.
    EXPECT_EQ(list.GetItemCount(), 0);
    // Not installed: listed, never selectable.
    Assembly("U2").mIsInstalled.SetValue(false);
    data.mToolStore.GetListOfTool(&list, "CR39", "Shelving", false, false);
    // Both shelving tools belong to U2, so uninstalling it turns both plus signs into minus.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Groove-", "Safety bevel-"}));
}

TEST_F(InstalledStore, SelectionFollowsMaterialAndEdgeType)
{
    NLensToolSelection selection(&data.mToolStore, &material, &edgeType);
    selection.UpdateLists();
    // With "?" as material only the fixed items are there.
    EXPECT_EQ(selection.GetList(NLensToolSelection::ROUGHING).GetLabel(), "UNKNOWN REQUESTED TOOL");
    EXPECT_EQ(selection.GetList(NLensToolSelection::SHELVING).GetLabel(), "NONE");
    EXPECT_EQ(selection.GetList(NLensToolSelection::GROOVING).GetItemCount(), 2);

    material.GoToID(1);
    ASSERT_EQ(material.GetLabel(), "CR39");
    selection.UpdateLists();
    using S = NLensToolSelection;
    const struct {
        S::PHASE mPhase;
        int mId;
    } metal[] = {{S::ROUGHING, 1},      {S::FINISHING, 2}, {S::DRY_POLISHING, 4},          {S::WET_POLISHING, 4},
                 {S::DRILLING, 11},     {S::SHELVING, 12}, {S::GROOVING, 13},             {S::BACK_SAFETY_BEVELLING, 12},
                 {S::FRONT_SAFETY_BEVELLING, 12}};
    // METAL does not give a flat edge. Finishing therefore takes Bevel, id 2, over Flat, id 3, and
    // grooving takes 13 from the drill set although Bevel could be chosen too. Phases may share a
    // tool, as shelving and both safety bevelling phases do with 12.
    for (const auto& expected : metal) {
        EXPECT_EQ(selection.GetList(expected.mPhase).GetId(), expected.mId) << S::PhaseName(expected.mPhase);
    }
    EXPECT_EQ(Items(selection.GetList(S::FINISHING)), (std::vector<std::string>{"Bevel+", "Flat-"}));

    edgeType.AddObserver(&selection);
    // From here on the observer call alone refills the lists; UpdateLists is not called again.
    // RIMLESS makes the edge flat, so finishing moves from 2 to 3 while roughing keeps 1.
    edgeType.GoToID(3);
    EXPECT_EQ(Items(selection.GetList(S::FINISHING)), (std::vector<std::string>{"Bevel-", "Flat+"}));
    EXPECT_EQ(selection.GetList(S::FINISHING).GetId(), 3);
    EXPECT_EQ(selection.GetList(S::ROUGHING).GetId(), 1);
    // Grooving prefers the tool at the four-axes location.
    EXPECT_EQ(selection.GetList(S::GROOVING).GetId(), 12);
    EXPECT_EQ(Items(selection.GetList(S::DRY_POLISHING)), (std::vector<std::string>{"Polish-"}));
    EXPECT_EQ(selection.GetList(S::DRY_POLISHING).GetId(), NLensToolSelection::NONE_ID);
    // The selection ends with this body while edgeType lives on in the fixture, so it is taken off
    // the observers first.
    edgeType.RemoveObserver(&selection);
}

TEST_F(InstalledStore, StoredIdsDecideFinishingAndGrooving)
{
    using S = NLensToolSelection;
    NLensToolSelection selection(&data.mToolStore, &material, &edgeType);
    material.GoToID(1);
    selection.GetToolId(S::FINISHING).SetValue(17);
    selection.UpdateLists();
    // An id that no item has gives the unknown tool; it is not replaced by Bevel, which an id of 0
    // would have chosen.
    EXPECT_EQ(selection.GetList(S::FINISHING).GetId(), NLensToolSelection::UNKNOWN_TOOL_ID);
    // A stored tool is chosen even when it cannot be selected.
    selection.GetToolId(S::FINISHING).SetValue(3);
    // With METAL the automatic choice is 13, so getting 12 shows that the stored id wins.
    selection.GetToolId(S::GROOVING).SetValue(12);
    selection.UpdateLists();
    EXPECT_EQ(selection.GetList(S::FINISHING).GetId(), 3);
    // Flat is chosen but not selectable with METAL, so the list reports an invalid choice.
    EXPECT_FALSE(selection.GetList(S::FINISHING).IsValid());
    EXPECT_EQ(selection.GetList(S::GROOVING).GetId(), 12);
    selection.GetToolId(S::GROOVING).SetValue(99);
    selection.UpdateLists();
    // Unlike finishing, grooving answers an unmatched id with NONE, an item the finishing list
    // does not have.
    EXPECT_EQ(selection.GetList(S::GROOVING).GetId(), NLensToolSelection::NONE_ID);

    // Nothing at the four-axes location: the last valid grooving tool stays chosen.
    selection.GetToolId(S::GROOVING).SetValue(0);
    Assembly("U2").mIsInstalled.SetValue(false);
    selection.UpdateLists();
    // Id 0 hands the choice back to the rule. With U2 gone, 12 and 13 cannot be chosen, and of the
    // wheel set Bevel, id 2, is the one that fits METAL. Drilling had its tool in U2 and falls to
    // NONE.
    EXPECT_EQ(selection.GetList(S::GROOVING).GetId(), 2);
    EXPECT_EQ(selection.GetList(S::DRILLING).GetId(), NLensToolSelection::NONE_ID);
    // The wheel set uninstalled too: the stored finishing tool is still chosen.
    Assembly("U1").mIsInstalled.SetValue(false);
    selection.UpdateLists();
    EXPECT_EQ(selection.GetList(S::FINISHING).GetId(), 3);
    // Roughing has no NONE item, so without a selectable tool it shows the unknown one.
    EXPECT_EQ(selection.GetList(S::ROUGHING).GetId(), NLensToolSelection::UNKNOWN_TOOL_ID);
    selection.ResetLists();
    EXPECT_EQ(selection.GetToolId(S::FINISHING).GetValue(), 3);
    EXPECT_EQ(selection.GetList(S::FINISHING).GetItemCount(), 1);
}

} // namespace

namespace {

// A damaged store file is kept as ".bad" and the assembly takes its catalog file's
// values; the good file beside it loads.
TEST(ToolStoreFolder, DamagedAssemblyFileFallsBackToItsCatalogFile)
{
    const struct {
        const char* mWhat;
        std::string mContent;
        bool mKeptAside;
    } cases[] = {
        {"not XML", "<root><uid>B</uid", true},
        {"bad checksum", "<?xml version=\"1.0\"?>\n<root><uid>B</uid></root>\n<crc>1</crc>\n", true},
        {"empty", "", false},
    };
    for (const auto& bad : cases) {
        // A fresh folder for each case, so a .bad file from the case before cannot satisfy the
        // check.
        Scratch scratch;
        CopyFolder(ShippedDefaults() + "/toolCatalog", "./defaults/toolCatalog");
        // An empty file leaves just its name to tell which catalog file stands in, so the name
        // starts with 90825.
        WriteAll("./setup/toolstore/90825 B.xml", bad.mContent);
        WriteAll("./setup/toolstore/90826 G.xml", StoreAssemblyXml("90826", "G", true));
        NToolStore store(nullptr, nullptr);
        store.mListOfAssembly.Load();
        ASSERT_EQ(store.mListOfAssembly.mAssemblies.size(), 2u) << bad.mWhat;
        for (const auto& assembly : store.mListOfAssembly.mAssemblies) {
            // Neither file lists tools, so a filled mTools shows that the catalog was used for
            // both.
            EXPECT_FALSE(assembly->mTools.empty()) << bad.mWhat;
        }
        EXPECT_EQ(Exists("./setup/toolstore/90825 B.xml.bad"), bad.mKeptAside) << bad.mWhat;
        if (bad.mKeptAside) {
            EXPECT_EQ(ReadAll("./setup/toolstore/90825 B.xml.bad"), bad.mContent) << bad.mWhat;
        }
    }
}

// A file whose groups lack what a tool or a measure needs stops its own reading only:
// it is kept as ".bad" and left out when no catalog file can stand in for it.
TEST(ToolStoreFolder, AssemblyFileMissingItemsIsLeftOut)
{
    // Each case opens with a readable uid and breaks further in; B must still not turn up as a
    // half-read assembly.
    const std::string head = "<?xml version=\"1.0\"?>\n<root><uid>B</uid>";
    const struct {
        const char* mWhat;
        std::string mContent;
    } cases[] = {
        {"tool without name", head + "<toolAssembly><tool><geometry>BEVEL</geometry></tool></toolAssembly></root>\n"},
        {"tool without geometry", head + "<toolAssembly><tool><name>T</name></tool></toolAssembly></root>\n"},
        {"unknown geometry",
         head + "<toolAssembly><tool><name>T</name><geometry>CONE</geometry></tool></toolAssembly></root>\n"},
        {"measure without type", head + "<toolEditing><Measure><label>L</label></Measure></toolEditing></root>\n"},
    };
    for (const auto& bad : cases) {
        Scratch scratch;
        // No catalog is copied here, so nothing can stand in for this file, in contrast to the
        // damaged ones above.
        WriteAll("./setup/toolstore/odd B.xml", bad.mContent);
        WriteAll("./setup/toolstore/good.xml", StoreAssemblyXml("1", "G", false));
        NToolStore store(nullptr, nullptr);
        store.mListOfAssembly.Load();
        ASSERT_EQ(store.mListOfAssembly.mAssemblies.size(), 1u) << bad.mWhat;
        EXPECT_EQ(store.mListOfAssembly.mAssemblies[0]->mUid.GetValue(), "G") << bad.mWhat;
        EXPECT_EQ(ReadAll("./setup/toolstore/odd B.xml.bad"), bad.mContent) << bad.mWhat;
        EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, "Unable to load file <./setup/toolstore/odd B.xml>")) << bad.mWhat;
    }
}

TEST(ToolStoreFolder, MalformedFileWithoutCatalogFileIsLeftOut)
{
    Scratch scratch;
    // Well-formed XML with an unknown geometry and, unlike the cases above, no uid.
    WriteAll("./setup/toolstore/odd.xml",
             "<?xml version=\"1.0\"?>\n<root><toolAssembly><tool><name>T</name><geometry>CONE</geometry></tool>"
             "</toolAssembly></root>\n");
    WriteAll("./setup/toolstore/good.xml", StoreAssemblyXml("1", "G", false));
    NToolStore store(nullptr, nullptr);
    store.mListOfAssembly.Load();
    ASSERT_EQ(store.mListOfAssembly.mAssemblies.size(), 1u);
    EXPECT_EQ(store.mListOfAssembly.mAssemblies[0]->mUid.GetValue(), "G");
    EXPECT_TRUE(Exists("./setup/toolstore/odd.xml.bad"));
    EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, "<./setup/toolstore/odd.xml> is left out and kept as"));
}

} // namespace
