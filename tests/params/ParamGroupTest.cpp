/*
 * Builds small trees of parameter groups and checks how they are searched, numbered, watched for
 * changes, reset and given new defaults. Most tests use one three-level tree, with groups that
 * refer to parameters owned by the test. A change travels from a parameter to the group it is
 * registered with, which is the root at the time of adding, so the order of Add calls matters.
 * Several tests also look at the same tree through its plain base class.
 */
#include "Recorder.h"

#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using NUtils::NParamGroup;

namespace {

// A settings tree as the settings classes build it: /root/, /root/Serial/,
// /root/Serial/Port/, with one parameter on each level.
struct SettingsTree {
    // Each parameter gets its limits and value before it joins a group, and the root is expected
    // to report no change once the tree is built.
    SettingsTree()
    {
        speed.Init(9600, 0, 115200, "Baud");
        name.Init("ttyUSB0", "Device");
        enabled.Init(true, "Enabled");
        root.Add(&enabled);
        serial.Add(&speed);
        port.Add(&name);
    }
    // Members are constructed in the order they are declared, so a parent has to stand above the
    // child that takes its address.
    NParamGroup root{"root"};
    NParamGroup serial{"Serial", &root};
    NParamGroup port{"Port", &serial};
    NIntParam speed;
    NStringParam name;
    NBoolParam enabled;
};

// Follows "/a/b/" through the plain-group view, as the setup files do.
NSetupGroup* FindByPath(NSetupGroup& top, const std::string& path)
{
    // For "/root/Serial/" the parts are an empty one, "root" and "Serial". Nothing follows the
    // last slash, so getline fails there and the loop ends at the Serial group.
    std::stringstream parts(path);
    std::string part;
    std::getline(parts, part, '/'); // before the leading "/"
    std::getline(parts, part, '/');
    if (part != top.GetName()) {
        return nullptr;
    }
    NSetupGroup* group = &top;
    while (group != nullptr && std::getline(parts, part, '/')) {
        // An unknown name gives nullptr, which ends the loop and becomes the result.
        group = group->GetGroup(part);
    }
    return group;
}

} // namespace

TEST(ParamGroupTest, TreeIsFoundByPath)
{
    SettingsTree t;
    EXPECT_EQ(t.root.GetPath(), "/root/");
    EXPECT_EQ(t.serial.GetPath(), "/root/Serial/");
    EXPECT_EQ(t.port.GetPath(), "/root/Serial/Port/");

    for (NParamGroup* group : {&t.root, &t.serial, &t.port}) {
        SCOPED_TRACE(group->GetPath());
        // The cast gives both sides the base pointer type that the lookup returns.
        EXPECT_EQ(FindByPath(t.root, group->GetPath()), static_cast<NSetupGroup*>(group));
    }
    EXPECT_EQ(FindByPath(t.root, "/root/Ethernet/"), nullptr);
    EXPECT_EQ(t.port.GetRoot(), &t.root);
    EXPECT_EQ(t.serial.GetParam("Baud"), &t.speed);
    // The group's own parameters come first, then those of its sub-groups, level by level down
    // this tree.
    EXPECT_EQ(t.root.GetAllParams(), (std::vector<NParam*>{&t.enabled, &t.speed, &t.name}));
}

TEST(ParamGroupTest, GetParamSearchesOnlyTheOwnParameters)
{
    SettingsTree t;
    // Baud belongs to the Serial group below. Both lookups stay on their own level, but FindParam
    // answers a miss with nullptr while GetParam throws.
    EXPECT_EQ(t.root.FindParam("Baud"), nullptr);
    try {
        t.root.GetParam("Baud");
        FAIL() << "no exception";
    } catch (const NUtils::NWException& e) {
        EXPECT_NE(e.ToString().find("Unable to find param by named in NParamGroup"), std::string::npos)
            << e.ToString();
    }
}

TEST(ParamGroupTest, AnyRegisteredChangeRaisesOnlyTheRootFlag)
{
    SettingsTree t;
    EXPECT_FALSE(t.root.GetChangedFlag());

    // This parameter sits two levels down, yet the groups in between keep their flags lowered.
    t.name.SetValue("ttyAMA3");

    EXPECT_TRUE(t.root.GetChangedFlag());
    EXPECT_FALSE(t.serial.GetChangedFlag());
    EXPECT_FALSE(t.port.GetChangedFlag());

    // The flag stays up after the first change, so it is lowered here to make the next two checks
    // mean something.
    t.root.SetChangedFlag(false);
    t.speed.SetValue(9600); // no real change, no notification
    EXPECT_FALSE(t.root.GetChangedFlag());
    t.speed.SetValue(19200);
    EXPECT_TRUE(t.root.GetChangedFlag());
}

TEST(ParamGroupTest, SubTreeFilledBeforeAttachingKeepsItsDeeperParametersAtItsFormerRoot)
{
    NParamGroup top("Material");
    NParamGroup phase("Phase", &top);
    NDoubleParam feed;
    NIntParam count;
    // At this moment top is the root of the small tree, so feed is registered with top.
    phase.Add(&feed);
    top.Add(&count);
    NParamGroup library("root");

    // Attaching registers only the parameters top holds itself, here count, with the new root. A
    // later change of feed still raises the flag of top and not that of library, although the path
    // already starts at the new root.
    library.Add(&top);

    count.SetValue(3);
    EXPECT_TRUE(library.GetChangedFlag());
    library.SetChangedFlag(false);
    feed.SetValue(1.5);
    EXPECT_FALSE(library.GetChangedFlag());
    EXPECT_TRUE(top.GetChangedFlag());
    EXPECT_EQ(top.GetPath(), "/root/Material/");
}

TEST(ParamGroupTest, SameNamedSiblingsAreNumbered)
{
    NParamGroup library("root");
    NParamGroup first("Material", &library);
    NParamGroup second("Material", &library);
    NParamGroup third("Material");
    library.Add(&third);
    NParamGroup unnamed("");
    library.Add(&unnamed);
    // The number is the count of siblings with the same name already present, whether the group
    // came in through its constructor or through Add.
    EXPECT_EQ(first.GetNumber(), 0);
    EXPECT_EQ(second.GetNumber(), 1);
    EXPECT_EQ(third.GetNumber(), 2);
    EXPECT_EQ(unnamed.GetNumber(), 3);
    EXPECT_EQ(library.GetNumberOfGroup("Material"), 3);
    EXPECT_EQ(library.GetNumberOfGroup(""), 4);

    NIntParam count;
    second.Add(&count);
    library.Add(&second); // already there: no new entry, number or registration
    EXPECT_EQ(second.GetNumber(), 1);
    EXPECT_EQ(library.GetGroups().size(), 4u);
    // GetGroups and mGroups are checked separately, as a repeated Add must leave both at four
    // entries.
    EXPECT_EQ(library.mGroups.size(), 4u);
    EXPECT_EQ(library.GetAllParams().size(), 1u);
}

TEST(ParamGroupTest, ParameterAddedTwiceIsListedTwiceButObservedOnce)
{
    NParamGroup root("root");
    NIntParam count;
    root.Add(&count);
    root.Add(&count);
    EXPECT_EQ(root.GetParams().size(), 2u);
    EXPECT_EQ(root.GetAllParams().size(), 2u);
    // The two lists differ on purpose: GetParams repeats the parameter, while mParams holds it
    // once, in line with its single observer entry.
    EXPECT_EQ(root.mParams.size(), 1u);
    EXPECT_EQ(count.CountObservers(), 1);
}

TEST(ParamGroupTest, PlainGroupLookupsAndSetFlags)
{
    SettingsTree t;
    NSetupGroup& plain = t.root;
    t.serial.Rename("Ports");
    EXPECT_EQ(plain.GetGroup("Serial"), static_cast<NSetupGroup*>(&t.serial)); // the base keeps its name
    EXPECT_EQ(t.serial.mLabel, "Serial");

    EXPECT_TRUE(plain.HasChanged()); // Init raised the set flags
    // HasChanged goes by the set flags of the parameters in the tree, not by the changed flag of
    // the root, so every one of them has to be lowered.
    for (NParam* param : t.root.GetAllParams()) {
        param->mSet = false;
    }
    EXPECT_FALSE(plain.HasChanged());
    t.name.mSet = true;
    EXPECT_TRUE(plain.HasChanged());

    // The Device parameter still has its set flag raised. It hangs below Serial, so HasChanged
    // turning false shows that the removed branch is no longer visited.
    plain.RemoveGroup("Serial");
    EXPECT_EQ(plain.GetGroup("Serial"), nullptr);
    EXPECT_FALSE(plain.HasChanged());
    plain.RemoveGroup("Serial"); // nothing left to remove
}

TEST(ParamGroupTest, ResetVisitsParametersBeforeSubGroups)
{
    SettingsTree t;
    // All three values are moved off their defaults, because a reset that changes nothing would
    // not notify and would be missing from the order.
    t.speed.SetValue(300);
    t.name.SetValue("other");
    t.enabled.SetValue(false);
    std::vector<std::string> order;
    // Notes the name of each notifying parameter. The downcast holds because the journal is
    // attached to parameters only, and the vector must outlive it, as it is kept by reference.
    struct Journal : NObserver {
        explicit Journal(std::vector<std::string>& o) : order(o) {}
        void UpdateObserver(NObservable* source, void*) override
        {
            order.push_back(static_cast<NParam*>(source)->GetName());
        }
        std::vector<std::string>& order;
    } journal(order);
    t.speed.AddObserver(&journal);
    t.name.AddObserver(&journal);
    // The value is false by now, so a default of true makes the reset a real change.
    t.enabled.mDefault = true;
    t.enabled.AddObserver(&journal);

    t.root.ResetToDefault();

    EXPECT_EQ(order, (std::vector<std::string>{"Enabled", "Baud", "Device"}));
    EXPECT_EQ(t.speed.GetValue(), 9600);
    EXPECT_EQ(t.name.GetValue(), "ttyUSB0");

    // A group without parameters or sub-groups must simply return.
    NParamGroup empty("empty");
    empty.ResetToDefault();
}

TEST(ParamGroupTest, CopyDefaultsFromATwinTreeKeepsTheKeptParameters)
{
    // Two objects of this type have the same structure but different numbers: base 40 gives
    // defaults of 40, 40 and 4, base 20 gives 20, 20 and 2.
    struct Material {
        explicit Material(double base)
        {
            name.Init("m", "Name");
            feed.Init(base, 0, 100, "Feed");
            speed.Init(static_cast<int>(base), 0, 100, "Speed");
            group.Add(&name);
            group.Add(&feed);
            group.Add(&speed);
            depth.Init(base / 10, 0, 10, "Depth");
            phase.Add(&depth);
        }
        NParamGroup group{"Material"};
        NParamGroup phase{"Phase", &group};
        NStringParam name;
        NDoubleParam feed;
        NIntParam speed;
        NDoubleParam depth;
    };
    Material source(40);
    source.name.SetDefaultValueAsString("source");
    Material target(20);
    NStringParam extra;
    extra.Init("x", "OnlyInTheSource");
    // The target has no parameter of this name. The copy must pass over it and not add it.
    source.group.Add(&extra);

    // The list names parameters of the target, not of the source. Its name therefore keeps the
    // default "m" in spite of "source" on the other side.
    target.group.CopyDefaultsFromGroup(&source.group, {&target.name});

    EXPECT_EQ(target.name.GetDefaultValue(), "m");
    EXPECT_EQ(target.feed.mDefault, 40);
    EXPECT_EQ(target.speed.mDefault, 40);
    EXPECT_EQ(target.depth.mDefault, 4);
    EXPECT_EQ(target.feed.GetValue(), 20); // values stay
    EXPECT_EQ(target.group.FindParam("OnlyInTheSource"), nullptr);

    // With nothing listed to keep, the same copy now replaces the name's default too.
    target.group.CopyDefaultsFromGroup(&source.group, {});
    EXPECT_EQ(target.name.GetDefaultValue(), "source");

    // A source sub-group without a partner at its position is skipped.
    NParamGroup extraPhase("Phase", &source.group);
    // No check follows: the call has to come back although the source has one sub-group more than
    // the target.
    target.group.CopyDefaultsFromGroup(&source.group, {});
}
