/*
 * Holds the frame type of an eye and owns the list of edge style segments. NumSegments works both
 * ways: a change from outside arrives in UpdateObserver and rebuilds the list with blank segments,
 * while changes made to the list here are written back silently by UpdateNumSegments. Without that
 * silence the write-back would start another rebuild. NewSegment creates the segments under this
 * style's group, and assignment copies another style's type and segments into it.
 */
#include "job/NEdgeStyle.h"

#include "job/NEdgeStyle_Language.h"
#include "job/NJobText.h"
#include "utils/NWException.h"

namespace NJob {

void NEdgeStyle_Language::DefineText()
{
    SetText("ERR_EDGE_STYLE_OUT_OF_RANGE", "The requested edge segment index is out of range.");
    SetText("ERR_EDGE_STYLE_CANT_INSERT", "The segment cannot be inserted at the requested location.");
    SetText("ERR_EDGE_STYLE_CANT_DELETE", "The segment cannot be deleted from the requested location.");
    SetText("ERR_TYPE_INVALID", "The edge style type is invalid.");
    SetText("PLASTIC", "Plastic");
    SetText("METAL", "Metal");
    SetText("RIMLESS", "Rimless");
    SetText("GROOVE", "Groove");
}

namespace {

constexpr unsigned int EDGE_STYLE_CHECK_FLAGS = 5;
// What an owner passes to an item's observers after changing its visible flag.
constexpr int ITEM_VISIBILITY_HINT = 3;

} // namespace

NEdgeStyle::NEdgeStyle(NSetupGroup* eyeGroup)
    : NUtils::NWLanguage(NJobText<NEdgeStyle_Language>::ClassID()), mGroup("EdgeStyle")
{
    mGroup.AttachTo(eyeGroup);

    Type.mName = "Type";
    Type.SetUILabel("Frame");
    Type.AddItem("?", "", EDGE_UNKNOWN, false);
    Type.AddItem(GetTranslatedText("PLASTIC").ToString(), "", EDGE_PLASTIC);
    Type.AddItem(GetTranslatedText("METAL").ToString(), "", EDGE_METAL);
    Type.AddItem(GetTranslatedText("RIMLESS").ToString(), "", EDGE_RIMLESS);
    Type.AddItem(GetTranslatedText("GROOVE").ToString(), "", EDGE_GROOVE);
    NListItem* custom = Type.AddItem("Custom", "", EDGE_CUSTOM);
    // Hiding takes place after the item is in the list, so the flag change is announced to the
    // item's observers by hand; the id EDGE_CUSTOM stays in the list.
    custom->mVisible = false;
    custom->mChanged = true;
    custom->NotifyObservers(NListParam::HintOf(ITEM_VISIBILITY_HINT));
    Type.GoToID(EDGE_METAL);
    Type.mDefaultId = EDGE_METAL;

    NumSegments.Init(0, 0, 2147483647, "NumSegments");
    mGroup.AddParam(&Type);
    mGroup.AddParam(&NumSegments);
    // Added after Init, so setting up the count does not trigger a rebuild.
    NumSegments.AddObserver(this);

    mChecks.SetLanguage(this);
    mChecks.AddCheck(&Type, EDGE_STYLE_CHECK_FLAGS, "ERR_TYPE_INVALID");
}

NEdgeStyle::~NEdgeStyle()
{
    // Stop observing first, so that no count change can rebuild segments during destruction.
    NumSegments.RemoveObserver(this);
    mSegments.Clear();
}

void NEdgeStyle::CheckIndex(int i) const
{
    if (!mSegments.Contains(i)) {
        throw NUtils::NWException(this, "ERR_EDGE_STYLE_OUT_OF_RANGE");
    }
}

// Returns a copy; edits meant for the list go through GetSegment.
NEdgeStyleSegment NEdgeStyle::operator[](int i) const
{
    CheckIndex(i);
    return NEdgeStyleSegment(mSegments.At(i));
}

NEdgeStyleSegment& NEdgeStyle::GetSegment(int i)
{
    CheckIndex(i);
    return mSegments.At(i);
}

// The name follows the current length of the list, so append the result before asking for another,
// or both get the same name.
std::unique_ptr<NEdgeStyleSegment> NEdgeStyle::NewSegment()
{
    return std::make_unique<NEdgeStyleSegment>(mSegments.NextName().c_str(), &mGroup);
}

// The argument is only read: its type id and two angles go into a new segment that belongs to this
// style's group.
void NEdgeStyle::InsertSegment(unsigned int /*position*/, const NEdgeStyleSegment& segment)
{
    auto created = NewSegment();
    created->Type.GoToID(segment.Type.GetId());
    created->StartAngle.SetValue(segment.StartAngle.mValue);
    created->EndAngle.SetValue(segment.EndAngle.mValue);
    mSegments.Append(std::move(created));
    UpdateNumSegments();
}

void NEdgeStyle::UpdateNumSegments()
{
    // The edge style observes its own count and would rebuild its segments: the count is
    // brought in line without telling anybody.
    const int count = GetNumSegments();
    {
        const auto hold = NumSegments.LockState();
        // Compared before the overwrite, so writing the same count again does not mark the param
        // as changed.
        const bool changed = NumSegments.mValue != count;
        NumSegments.mValue = count;
        NumSegments.mSet = true;
        NumSegments.mEmpty = false;
        // Writing the field directly bypasses the setter, so validity is worked out here from the
        // limits.
        NumSegments.mValid = NumSegments.mMin <= count && count <= NumSegments.mMax;
        if (changed) {
            NumSegments.mChanged = true;
            NumSegments.mHint = nullptr;
        }
    }
    // Runs after the inner block has released the lock on the param's state.
    NumSegments.UpdateLinkedValue();
    mSegments.Rename();
}

void NEdgeStyle::UpdateObserver(NObservable* source, void* /*hint*/)
{
    if (source != &NumSegments) {
        return;
    }
    // Saved first, because UpdateNumSegments sets the count to 0 after the clear. Raising the
    // count from 2 to 3 discards both old segments and builds three blank ones, the count passing
    // through 0, 1, 2 and 3 without re-entering this method.
    const int wanted = NumSegments.GetValue();
    mSegments.Clear();
    UpdateNumSegments();
    const NEdgeStyleSegment blank("", nullptr);
    for (int i = 0; i < wanted; ++i) {
        InsertSegment(static_cast<unsigned int>(i), blank);
    }
}

// Builds default segments straight from NewSegment and brings the count in line once at the end,
// not after each segment.
void NEdgeStyle::AllocateStorage()
{
    const int wanted = NumSegments.GetValue();
    mSegments.Clear();
    UpdateNumSegments();
    mSegments.Reserve(wanted);
    for (int i = 0; i < wanted; ++i) {
        mSegments.Append(NewSegment());
    }
    UpdateNumSegments();
}

void NEdgeStyle::CheckSegments() const
{
    for (const auto& segment : mSegments) {
        segment->Check();
    }
}

NEdgeStyle& NEdgeStyle::operator=(const NEdgeStyle& other)
{
    // Clearing the list below would destroy the source of a self-assignment.
    if (this == &other) {
        return *this;
    }
    // Checked before anything is cleared: if a source segment throws, this style still has its own
    // type and segments.
    other.CheckSegments();
    mSegments.Clear();
    UpdateNumSegments();
    Type = other.Type;
    for (const auto& source : other.mSegments) {
        // Created under this style's group instead of copied whole, so the new segments belong
        // here and take their names from this list.
        auto created = NewSegment();
        created->Type = source->Type;
        created->StartAngle = source->StartAngle;
        created->EndAngle = source->EndAngle;
        mSegments.Append(std::move(created));
    }
    UpdateNumSegments();
    return *this;
}

} // namespace NJob
