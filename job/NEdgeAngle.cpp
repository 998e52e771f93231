/*
 * Holds the tilt settings of an edge and owns its list of segments. The constructor fills the
 * params and then observes Type, so that later type changes run ApplyTypeRules, which shows or
 * hides Modifier and sets its validity. NumSegments mirrors the length of the list:
 * AllocateStorage reads it as a request, and the methods that build segments write the real length
 * back through UpdateNumSegments.
 */
#include "job/NEdgeAngle.h"

#include "job/NEdgeAngle_Language.h"
#include "job/NJobText.h"
#include "utils/NWException.h"

namespace NJob {

void NEdgeAngle_Language::DefineText()
{
    SetText("ERR_EDGE_ANGLE_OUT_OF_RANGE", "The requested edge segment index is out of range.");
    SetText("ERR_EDGE_ANGLE_CANT_INSERT", "The segment cannot be inserted at the requested location.");
    SetText("ERR_EDGE_ANGLE_CONFLICT",
            "The new segment produces a conflict in edge angles.  The new segment overlaps an existing segment.");
    SetText("ERR_EDGE_ANGLE_CANT_DELETE", "The segment cannot be deleted from the requested location.");
    SetText("ERR_TYPE_INVALID", "The edge angle segment type is invalid.");
    SetText("ERR_MODIFIER_INVALID", "The edge angle segment modifier is invalid.");
    SetText("DYNAMIC", "Dynamic");
    SetText("FIXED", "Fixed");
}

namespace {

constexpr unsigned int EDGE_ANGLE_CHECK_FLAGS = 4;
constexpr int UNIT_DEGREES = 2;

} // namespace

NEdgeAngle::NEdgeAngle(const char* name, NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NEdgeAngle_Language>::ClassID()), mGroup(name != nullptr ? name : "")
{
    mGroup.AttachTo(parent);

    Type.mName = "Type";
    // The labels are translated once, at construction; the rules compare only the ids.
    Type.AddItem(GetTranslatedText("DYNAMIC").ToString(), "", TYPE_DYNAMIC);
    Type.AddItem(GetTranslatedText("FIXED").ToString(), "", TYPE_FIXED);
    // The search is case-sensitive and matches anywhere in the name: "BackGroove" starts dynamic,
    // "Bevel" starts fixed.
    const int initial = mGroup.GetName().find("Groove") != std::string::npos ? TYPE_DYNAMIC : TYPE_FIXED;
    Type.GoToID(initial);
    Type.mDefaultId = initial;

    Modifier.InitAngle(NAngle(0.0), NAngle(0.0), NAngle::FromDegrees(MAX_MODIFIER_DEGREES), "Modifier");
    Modifier.SetUnit(UNIT_DEGREES);
    NumSegments.Init(0, 0, 2147483647, "NumSegments");

    mGroup.AddParam(&Type);
    mGroup.AddParam(&Modifier);
    mGroup.AddParam(&NumSegments);
    // Observing begins after the first selection, so that selection triggers nothing and the rules
    // have to be applied once by hand.
    Type.AddObserver(this);
    // The modifier is shown only while the type is fixed, from the start.
    ApplyTypeRules();

    mChecks.SetLanguage(this);
    mChecks.AddCheck(&Type, EDGE_ANGLE_CHECK_FLAGS, "ERR_TYPE_INVALID");
    mChecks.AddCheck(&Modifier, EDGE_ANGLE_CHECK_FLAGS, "ERR_MODIFIER_INVALID");
}

NEdgeAngle::~NEdgeAngle()
{
    Type.RemoveObserver(this);
    // The segments hang under mGroup, so they go while that group still exists.
    mSegments.Clear();
}

std::string NEdgeAngle::NameSegment(unsigned int index) const
{
    return mSegments.NameOf(index);
}

void NEdgeAngle::CheckIndex(int i) const
{
    if (!mSegments.Contains(i)) {
        throw NUtils::NWException(this, "ERR_EDGE_ANGLE_OUT_OF_RANGE");
    }
}

// Changes to the returned copy do not reach the list; GetSegment gives the live segment.
NEdgeAngleSegment NEdgeAngle::operator[](int i) const
{
    CheckIndex(i);
    return NEdgeAngleSegment(mSegments.At(i));
}

NEdgeAngleSegment& NEdgeAngle::GetSegment(int i)
{
    CheckIndex(i);
    return mSegments.At(i);
}

// This class does not observe NumSegments, so setting it here rebuilds nothing.
void NEdgeAngle::UpdateNumSegments()
{
    NumSegments.SetValue(GetNumSegments());
    mSegments.Rename();
}

void NEdgeAngle::AllocateStorage()
{
    // Read before the list is cleared, because UpdateNumSegments overwrites the request with the
    // new length. A request of 3 becomes 0, then 3 again once Segment0 to Segment2 exist.
    const int wanted = NumSegments.GetValue();
    mSegments.Clear();
    UpdateNumSegments();
    mSegments.Reserve(wanted);
    for (int i = 0; i < wanted; ++i) {
        mSegments.Append(std::make_unique<NEdgeAngleSegment>(mSegments.NextName().c_str(), &mGroup));
    }
    UpdateNumSegments();
}

NEdgeAngleSegment& NEdgeAngle::AppendSegment()
{
    // The name comes from the count before the append: with two segments present, the new one is
    // Segment2.
    NEdgeAngleSegment& segment =
        mSegments.Append(std::make_unique<NEdgeAngleSegment>(mSegments.NextName().c_str(), &mGroup));
    UpdateNumSegments();
    return segment;
}

void NEdgeAngle::CheckSegments() const
{
    // The first segment that fails ends the walk with its exception.
    for (const auto& segment : mSegments) {
        segment->Check();
    }
}

void NEdgeAngle::UpdateObserver(NObservable* source, void* /*hint*/)
{
    if (source == &Type) {
        ApplyTypeRules();
    }
}

void NEdgeAngle::ApplyTypeRules()
{
    if (Type.GetItemCount() == 0) {
        Modifier.SetVisible(false);
        return;
    }
    const int type = Type.GetId();
    if (type == TYPE_FIXED) {
        Modifier.SetVisible(true);
        // A dynamic tilt made the hidden modifier valid whatever its value; back on a
        // fixed tilt it is judged by its limits again.
        const auto hold = Modifier.LockState();
        Modifier.mValid = Modifier.mEmpty ? !Modifier.mInvalidWhenCleared
                                          : Modifier.mMin <= Modifier.mValue && Modifier.mValue <= Modifier.mMax;
        return;
    }
    Modifier.SetVisible(false);
    // A modifier of 60 degrees, above the limit of 55, counts as valid while the type is dynamic
    // and as invalid once it is fixed again.
    if (type == TYPE_DYNAMIC) {
        Modifier.mValid = true;
    }
}

} // namespace NJob
