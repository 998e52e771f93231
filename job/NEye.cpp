/*
 * Builds one side of the frame, empties it between jobs and copies it from another eye. The parts
 * are constructed with this eye's group as their parent, and the eye then observes the edge type
 * to show or hide the groove values. The tool selection comes in later through SetToolSelection
 * and stays optional: Reset and the assignment both work without it.
 */
#include "job/NEye.h"

#include "job/NEye_Language.h"
#include "job/NJobText.h"
#include "process/NLensToolSelection.h"

#include <iostream>

namespace NJob {

void NEye_Language::DefineText()
{
    SetText("ERR_CURVE_INVALID", "The eye's curve is invalid.");
}

namespace {

constexpr int UNIT_DIOPTRES = 5;

} // namespace

NEye::NEye(const char* name, NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NEye_Language>::ClassID()),
      mGroup(name),
      mEdgeStyle(&mGroup),
      EdgeTrace("EdgeTrace", &mGroup),
      Groove(&mGroup),
      ShelfTrace("ShelfTrace", &mGroup),
      Drill(&mGroup),
      SideDrill(&mGroup)
{
    ReceivedFromHost.Init(false, "ReceivedFromHost");
    Curve.Init(0.0, 0.0, 14.0, "Curve");
    Curve.SetUILabel("FCRV:");
    Curve.SetEnabled(false);
    Curve.SetUnit(UNIT_DIOPTRES);

    mGroup.AttachTo(parent);
    mGroup.AddParam(&ReceivedFromHost);
    mGroup.AddParam(&Curve);
    mChecks.SetLanguage(this);
    // With flag bits 0 no mask can select this entry in Validate.
    mChecks.AddCheck(&Curve, 0, "ERR_CURVE_INVALID");
    mEdgeStyle.Type.AddObserver(this);
}

NEye::~NEye()
{
    // The edge style is destroyed after this body, so its type list must let go of the eye first.
    mEdgeStyle.Type.RemoveObserver(this);
}

void NEye::SetToolSelection(NLensToolSelection* selection)
{
    mToolSelection = selection;
    if (selection == nullptr) {
        return;
    }
    // The ids are appended to the group's list, so a second call would list them twice. A null
    // selection only drops the pointer.
    for (NIntParam* toolId : selection->GetToolIdsInEyeOrder()) {
        mGroup.mParams.push_back(toolId);
    }
}

void NEye::UpdateObserver(NObservable* /*source*/, void* /*hint*/)
{
    const NUIListParam& type = mEdgeStyle.Type;
    // The count is tested first, so that an empty list is not asked for its selected id.
    const bool groove = type.GetItemCount() > 0 && type.GetId() == NEdgeStyle::EDGE_GROOVE;
    Groove.Depth.SetVisible(groove);
    Groove.Width.SetVisible(groove);
}

void NEye::Reset()
{
    mEdgeStyle.Type.GoToID(NEdgeStyle::EDGE_METAL);
    mEdgeStyle.Type.SetEnabled(true);
    // Writing zero replaces the segments by none, which empties the edge style.
    mEdgeStyle.NumSegments.SetValue(0);
    EdgeTrace.Clear();
    for (NUIDoubleParam* value : {&Groove.Width, &Groove.Depth}) {
        value->SetValue(0.0);
        value->SetVisible(false);
    }
    ShelfTrace.Clear();
    Drill.RemoveAllFeatures();
    SideDrill.RemoveAllFeatures();
    ReceivedFromHost.SetValue(false);
    Curve.SetValue(0.0);
    if (mToolSelection != nullptr) {
        mToolSelection->ResetLists();
    }
}

NEye& NEye::operator=(const NEye& other)
{
    if (this == &other) {
        return *this;
    }
    std::cout << "Copy NEye::mEdgeStyle " << std::endl;
    // The edge style goes first because its assignment can throw on an inconsistent source
    // segment; at that point nothing in this eye has changed.
    mEdgeStyle = other.mEdgeStyle;
    EdgeTrace = other.EdgeTrace;
    Groove.Width = other.Groove.Width;
    Groove.Depth = other.Groove.Depth;
    Drill.CopyFrom(other.Drill);
    SideDrill.CopyFrom(other.SideDrill);
    ShelfTrace = other.ShelfTrace;
    ReceivedFromHost = other.ReceivedFromHost;
    Curve = other.Curve;

    std::cout << "Copy Tool Selection " << std::endl;
    // Sharing other's selection would leave this eye's group listing ids of a selection
    // it no longer uses, and resetting this eye would empty the other eye's lists.
    if (mToolSelection != nullptr && other.mToolSelection != nullptr) {
        // Values are copied pairwise by position, so both selections must return the same number
        // of ids in the same order.
        const std::vector<NIntParam*> mine = mToolSelection->GetToolIdsInEyeOrder();
        const std::vector<NIntParam*> theirs = other.mToolSelection->GetToolIdsInEyeOrder();
        for (size_t i = 0; i < mine.size(); ++i) {
            *mine[i] = *theirs[i];
        }
    }
    return *this;
}

} // namespace NJob
