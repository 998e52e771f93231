/*
 * Holds the values of one drill feature, translates the choices its lists offer and converts its X
 * positions between coordinate systems. Both constructors run Initialize, which names the params,
 * sets their ranges, fills the lists and registers the checks; the copy constructor then takes
 * over the values. After StartObserving, a change to the coordinate system, angle mode or depth
 * entry comes back through UpdateObserver and rewrites the dependent fields. Conversions go
 * through centre coordinates and need an outline, while mLastCoordSystem remembers which system
 * the stored X values are in.
 */
#include "job/NDrillFeature.h"

#include "job/NDrillFeature_Language.h"
#include "job/NJobText.h"
#include "job/NParamCopy.h"
#include "job/NShape.h"
#include "utils/NWException.h"
#include "utils/NWStringID.h"
#include "utils/NWTranslator.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NJob {

// The ERR_ keys are used again by the checks in Initialize and the exception in Outline, the list
// entries by LIST_ITEMS. They meet only as strings, so a key renamed here has to be renamed there
// too.
void NDrillFeature_Language::DefineText()
{
    SetText("ERR_TYPE_INVALID", "The drill feature type is invalid.");
    SetText("ERR_COORD_SYSTEM_INVALID", "The drill feature coordinate system is invalid.");
    SetText("ERR_SIDE_INVALID", "The drill feature side is invalid.");
    SetText("ERR_START_X_INVALID", "The drill feature start X is invalid.");
    SetText("ERR_START_Y_INVALID", "The drill feature start Y is invalid.");
    SetText("ERR_END_X_INVALID", "The drill feature end X is invalid.");
    SetText("ERR_END_Y_INVALID", "The drill feature end Y is invalid.");
    SetText("ERR_DIAMETER_INVALID", "The drill feature diameter is invalid.");
    SetText("ERR_DEPTH_INVALID", "The drill feature depth is invalid.");
    SetText("ERR_ANGLE_MODE_INVALID", "The drill feature angle mode is invalid.");
    SetText("ERR_ANGLE_INVALID", "The drill feature angle is invalid.");
    SetText("ALL_FEATURES", "All Features");
    SetText("MODIFIED_FEATURES", "Modified Features");
    SetText("NONE", "None");
    SetText("HOLE", "Hole");
    SetText("SLOT", "Slot");
    SetText("RECT", "Rectangle");
    SetText("CENTER", "Center");
    SetText("EDGE", "Edge");
    SetText("BOX", "Box");
    SetText("NASAL", "Nasal");
    SetText("TEMPORAL", "Temporal");
    SetText("FRONT", "Front");
    SetText("BACK", "Back");
    SetText("ANGLE", "Angle");
    SetText("THROUGH", "Through");
    SetText("REMOVE", "Remove");
    SetText("REMAIN", "Remain");
    SetText("ERR_DRILL_FEATURE_NO_OUTLINE", "The drill feature has no lens outline to measure its position against.");
}

namespace {

constexpr unsigned int FEATURE_CHECK_FLAGS = 4;
constexpr int UNIT_MM = 1;
constexpr int UNIT_DEGREES = 2;

struct ItemKey {
    int id;
    const char* key;
};

// The items of a feature's lists, list after list.
enum ItemList { TYPE_LIST, COORD_LIST, SIDE_LIST, ANGLE_MODE_LIST, DEPTH_TYPE_LIST, LIST_COUNT };
// Rows stand in the order of ItemList, which indexes them. The first item of a row is the one
// FillList selects, so it is also the default of that list.
const std::vector<ItemKey> LIST_ITEMS[LIST_COUNT] = {
    {{NDrillFeature::TYPE_NONE, "NONE"}, {NDrillFeature::HOLE, "HOLE"}, {NDrillFeature::SLOT, "SLOT"},
     {NDrillFeature::RECT, "RECT"}},
    {{NDrillFeature::COORD_NONE, "NONE"}, {NDrillFeature::CENTER, "CENTER"}, {NDrillFeature::BOX, "BOX"},
     {NDrillFeature::EDGE, "EDGE"}},
    {{NDrillFeature::SIDE_NONE, "NONE"}, {NDrillFeature::NASAL, "NASAL"}, {NDrillFeature::TEMPORAL, "TEMPORAL"}},
    {{NDrillFeature::ANGLE_NONE, "NONE"}, {NDrillFeature::FRONT, "FRONT"}, {NDrillFeature::ANGLE, "ANGLE"},
     {NDrillFeature::BACK, "BACK"}},
    {{NDrillFeature::THROUGH, "THROUGH"}, {NDrillFeature::REMOVE, "REMOVE"}, {NDrillFeature::REMAIN, "REMAIN"}},
};

// One finished set of labels with the language and table generation it was looked up for.
// labels[list][i] belongs to LIST_ITEMS[list][i], so both must keep the same order.
struct ListLabels {
    NUtils::NWTranslator::LANG language;
    uint64_t generation;
    std::vector<std::string> labels[LIST_COUNT];
};

// A DCS job builds a feature for each eye of each of its drill records, and every
// feature fills its lists with the same eighteen texts of its one class: they are
// looked up again only when the language or the text tables change.
std::shared_ptr<const ListLabels> CurrentLabels(const NUtils::NWLanguage& texts)
{
    // The lock covers the access to kept but not the lookups, so two threads that find it stale
    // may both build a set. Callers share ownership: a set that is replaced lives on until its
    // last user lets go.
    static std::mutex lock;
    static std::shared_ptr<const ListLabels> kept;
    // Read before the lookups: a change during them leaves the kept labels stale.
    const NUtils::NWTranslator::LANG language = NUtils::NWTranslator::GetCurrentLanguage();
    const uint64_t generation = NUtils::NWTranslator::TablesGeneration();
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (kept != nullptr && kept->language == language && kept->generation == generation) {
            return kept;
        }
    }
    auto fresh = std::make_shared<ListLabels>();
    fresh->language = language;
    fresh->generation = generation;
    NUtils::NWTranslator* translator = NUtils::NWTranslator::GetTranslator();
    for (int list = 0; list < LIST_COUNT; ++list) {
        for (const ItemKey& item : LIST_ITEMS[list]) {
            const NUtils::NWStringID id(&texts.GetClassID(), item.key);
            fresh->labels[list].push_back(translator->GetText(id, language).ToString());
        }
    }
    const std::lock_guard<std::mutex> hold(lock);
    kept = fresh;
    return kept;
}

void FillList(NUIListParam& list, const ListLabels& texts, ItemList which)
{
    list.ClearItems();
    const std::vector<ItemKey>& items = LIST_ITEMS[which];
    for (size_t i = 0; i < items.size(); ++i) {
        list.AddItem(texts.labels[which][i], "", items[i].id, true, nullptr);
    }
    list.GoToID(items.front().id);
}

// Writes the value back unchanged; the conversions use it for positions that are the same in both
// systems.
void ResetValue(NDoubleParam& param)
{
    param.SetValue(param.GetValue());
}

} // namespace

NDrillFeature::NDrillFeature(const char* name, NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NDrillFeature_Language>::ClassID()), mParent(parent), mGroup(std::string(name))
{
    mGroup.AttachTo(mParent);
    Initialize();
}

// Initialize comes first because it fills the lists and clears mOutline, so the outline and the
// remembered coordinate system can only be taken over after it. mObserving is still false, and the
// copied values set off no conversion.
NDrillFeature::NDrillFeature(const NDrillFeature& other)
    : NObserver(), NUtils::NWLanguage(other), mParent(nullptr), mGroup(other.mGroup.GetName())
{
    Initialize();
    CopyFrom(other);
    mLastCoordSystem = other.mLastCoordSystem;
    mActive = other.mActive;
    mOutline = other.mOutline;
}

NDrillFeature::~NDrillFeature()
{
    if (!mGroup.GetName().empty()) {
        mGroup.DetachFrom(mParent);
    }
    // The observed params are members and still exist here, since members are destroyed only after
    // the destructor's body.
    StopObserving();
}

void NDrillFeature::Initialize()
{
    Linked.Init(false, "Linked");

    Type.mName = "Type";
    Type.SetUILabel("Type");
    const std::shared_ptr<const ListLabels> labels = CurrentLabels(*this);
    FillList(Type, *labels, TYPE_LIST);
    CoordSystem.mName = "CoordSystem";
    CoordSystem.SetUILabel("Reference");
    FillList(CoordSystem, *labels, COORD_LIST);
    Side.mName = "Side";
    Side.SetUILabel("Side");
    FillList(Side, *labels, SIDE_LIST);

    const struct {
        NUIDoubleParam* param;
        const char* name;
    } positions[] = {{&StartX, "StartX"}, {&StartY, "StartY"}, {&EndX, "EndX"}, {&EndY, "EndY"}};
    for (const auto& position : positions) {
        position.param->Init(0.0, -50.0, 50.0, position.name);
        position.param->SetUILabel(position.name);
    }
    Diameter.Init(0.0, 0.0, 5.0, "Diameter");
    Diameter.SetUnit(UNIT_MM);
    Diameter.SetUILabel("Diameter");
    // Depth carries the sign that UpdateDepth gives it, so its range is the entry's 0 to 10
    // extended down to -10.
    Depth.Init(0.0, -10.0, 10.0, "Depth");
    Depth.SetUnit(UNIT_MM);

    AngleMode.mName = "AngleMode";
    FillList(AngleMode, *labels, ANGLE_MODE_LIST);
    Angle.InitAngle(NAngle(0.0), NAngle(0.0), NAngle::FromDegrees(40.0), "Angle");
    Angle.SetUnit(UNIT_DEGREES);
    // Hidden to match ANGLE_NONE, which FillList has just selected. The depth entry below is
    // hidden for the same reason, its list starting on THROUGH.
    Angle.SetVisible(false);

    Edited.Init(false, "Edited");
    DrillTag.Init(0, 0, INT_MAX, "DrillTag");

    UIDepthType.mName = "UIDepthType";
    UIDepthType.SetUILabel("Depth");
    FillList(UIDepthType, *labels, DEPTH_TYPE_LIST);
    UIDepthEntry.Init(0.0, 0.0, 10.0, "UIDepthEntry");
    UIDepthEntry.SetUnit(UNIT_MM);
    UIDepthEntry.SetUILabel("Depth");
    UIDepthEntry.SetVisible(false);

    Increment.Init(0.1, 0.01, 1.0, "Increment");

    // Linked, Edited and Increment are left out, so they are not part of the feature's group.
    for (NParam* member : std::initializer_list<NParam*>{&Type, &CoordSystem, &Side, &StartX, &StartY, &EndX, &EndY,
                                                         &Diameter, &Depth, &AngleMode, &Angle, &DrillTag,
                                                         &UIDepthType, &UIDepthEntry}) {
        mGroup.AddParam(member);
    }

    mChecks.SetLanguage(this);
    const struct {
        const NParam* param;
        const char* key;
    } checks[] = {{&Type, "ERR_TYPE_INVALID"},         {&CoordSystem, "ERR_COORD_SYSTEM_INVALID"},
                  {&Side, "ERR_SIDE_INVALID"},         {&StartX, "ERR_START_X_INVALID"},
                  {&StartY, "ERR_START_Y_INVALID"},    {&EndX, "ERR_END_X_INVALID"},
                  {&EndY, "ERR_END_Y_INVALID"},        {&Diameter, "ERR_DIAMETER_INVALID"},
                  {&Depth, "ERR_DEPTH_INVALID"},       {&AngleMode, "ERR_ANGLE_MODE_INVALID"},
                  {&Angle, "ERR_ANGLE_INVALID"}};
    for (const auto& check : checks) {
        mChecks.AddCheck(check.param, FEATURE_CHECK_FLAGS, check.key);
    }
    mOutline = nullptr;
}

// Serves the copy constructor and CopyAllFrom. Depth comes after the depth type and entry, so the
// copied depth is the one that stays even if this feature observes those two and derives a depth
// of its own.
void NDrillFeature::CopyFrom(const NDrillFeature& other)
{
    NParamCopy::Whole(DrillTag, other.DrillTag);
    NParamCopy::Whole(Type, other.Type);
    NParamCopy::Whole(CoordSystem, other.CoordSystem);
    NParamCopy::Whole(Side, other.Side);
    NParamCopy::Whole(StartX, other.StartX);
    NParamCopy::Whole(StartY, other.StartY);
    NParamCopy::Whole(EndX, other.EndX);
    NParamCopy::Whole(EndY, other.EndY);
    NParamCopy::Whole(Diameter, other.Diameter);
    NParamCopy::Whole(UIDepthType, other.UIDepthType);
    NParamCopy::Whole(UIDepthEntry, other.UIDepthEntry);
    NParamCopy::Whole(Depth, other.Depth);
    NParamCopy::Whole(AngleMode, other.AngleMode);
    NParamCopy::Whole(Angle, other.Angle);
}

void NDrillFeature::CopyAllFrom(const NDrillFeature& other)
{
    NParamCopy::Whole(Linked, other.Linked);
    CopyFrom(other);
    NParamCopy::Whole(Edited, other.Edited);
    NParamCopy::Whole(Increment, other.Increment);
    // Taken over after the values, so that it again names the system the copied X positions are
    // in.
    mLastCoordSystem = other.mLastCoordSystem;
    mActive = other.mActive;
}

// These are the params whose change makes other fields stale. StopObserving must name the same
// ones, or a param left out there would keep calling this feature.
void NDrillFeature::StartObserving()
{
    for (NParam* param : std::initializer_list<NParam*>{&CoordSystem, &AngleMode, &UIDepthType, &UIDepthEntry}) {
        param->AddObserver(this);
    }
    mObserving = true;
}

void NDrillFeature::StopObserving()
{
    for (NParam* param : std::initializer_list<NParam*>{&CoordSystem, &AngleMode, &UIDepthType, &UIDepthEntry}) {
        param->RemoveObserver(this);
    }
    mObserving = false;
}

// The conversions fetch the outline through here before they write anything, so a missing one
// throws while the positions are still untouched.
const NShape& NDrillFeature::Outline() const
{
    if (mOutline == nullptr) {
        throw NUtils::NWException(this, "ERR_DRILL_FEATURE_NO_OUTLINE");
    }
    return *mOutline;
}

// True when the feature's side lies towards positive X: nasal on a right lens, temporal on a left
// one. Without an outline, or with SIDE_NONE, the answer is false and the feature is treated as
// lying on the negative side.
bool NDrillFeature::OnPlusSide() const
{
    if (mOutline == nullptr || Side.GetItemCount() == 0) {
        return false;
    }
    const char letter = mOutline->GetSide();
    return (Side.GetId() == NASAL && letter == 'R') || (Side.GetId() == TEMPORAL && letter == 'L');
}

// With a box from -25 to 25, a BOX StartX of 5 becomes 25 - 5 = 20 on the plus side and -25 + 5 =
// -20 on the other. Y is the same in every system and is only written back. mLastCoordSystem is
// not touched; ChangeCoordSystem updates it itself.
void NDrillFeature::ConvertToCenterCoords(unsigned int from)
{
    const NShape& outline = Outline();
    mOutline->Recalculate();
    const double greatest = outline.GetMaxX();
    const double least = outline.GetMinX();
    if (from == CURRENT_SYSTEM) {
        from = CoordSystem.GetItemCount() > 0 ? static_cast<unsigned int>(CoordSystem.GetId()) : 0;
    }
    const bool plus = OnPlusSide();
    const bool hole = Type.GetId() == HOLE;

    switch (from) {
    case COORD_NONE:
    case CENTER: {
        // X is already measured from the origin, so only the side is derived: an X of 0 or more is
        // nasal on a right lens and temporal otherwise, a negative X the reverse.
        ResetValue(StartX);
        ResetValue(StartY);
        if (!hole) {
            ResetValue(EndX);
        }
        ResetValue(EndY);
        const bool right = outline.GetSide() == 'R';
        const bool nonNegative = StartX.GetValue() >= 0.0;
        Side.GoToID((nonNegative && right) || (!nonNegative && !right) ? NASAL : TEMPORAL);
        break;
    }
    case BOX:
        StartX.SetValue(plus ? greatest - StartX.GetValue() : least + StartX.GetValue());
        ResetValue(StartY);
        // StartX is already converted at this point, so a hole takes over the new value instead of
        // converting its end separately.
        EndX.SetValue(hole ? StartX.GetValue() : (plus ? greatest - EndX.GetValue() : least + EndX.GetValue()));
        ResetValue(EndY);
        break;
    case EDGE: {
        const unsigned int side = static_cast<unsigned int>(Side.GetId());
        // The edge is looked up at the height of each end, since a slot may end where the outline
        // has another X. With the edge at 24, an inset of 4 gives 24 - 4 = 20 on the plus side;
        // with the edge at -24 it gives -20 on the other.
        const double startEdge = outline.GetXAtY(StartY.GetValue(), side);
        StartX.SetValue(plus ? startEdge - StartX.GetValue() : startEdge + StartX.GetValue());
        ResetValue(StartY);
        if (hole) {
            EndX.SetValue(StartX.GetValue());
        } else {
            const double endEdge = outline.GetXAtY(EndY.GetValue(), side);
            EndX.SetValue(plus ? endEdge - EndX.GetValue() : endEdge + EndX.GetValue());
        }
        ResetValue(EndY);
        break;
    }
    default:
        break;
    }
}

// Converts a detached copy that carries the outline but observes nothing, so this feature's
// observers notice nothing. Throws like the conversion when there is no outline.
double NDrillFeature::GetStartXFromCenter() const
{
    NDrillFeature copy(*this);
    copy.ConvertToCenterCoords(CURRENT_SYSTEM);
    return copy.StartX.GetValue();
}

void NDrillFeature::UpdateObserver(NObservable* source, void* /*hint*/)
{
    if (source == &UIDepthType || source == &UIDepthEntry) {
        UpdateDepth();
    } else if (source == &CoordSystem) {
        ChangeCoordSystem();
    } else if (source == &AngleMode) {
        UpdateAngleVisibility();
    }
}

// Depth encodes the type in its sign: an entry of 1.4 gives 1.4 for REMOVE and -1.4 for REMAIN,
// while THROUGH gives 0 whatever the entry says. The entry itself is left alone, so its value is
// there again when another type is chosen.
void NDrillFeature::UpdateDepth()
{
    const int type = UIDepthType.GetId();
    UIDepthEntry.SetVisible(type != THROUGH);
    switch (type) {
    case THROUGH:
        Depth.SetValue(0.0);
        break;
    case REMOVE:
        Depth.SetValue(UIDepthEntry.GetValue());
        break;
    case REMAIN:
        Depth.SetValue(-UIDepthEntry.GetValue());
        break;
    default:
        break;
    }
}

void NDrillFeature::UpdateAngleVisibility()
{
    Angle.SetVisible(AngleMode.GetId() == ANGLE);
}

// Coordinates of the old system go through centre coordinates into the new one. The
// box edge is chosen by the sign of each centre X when converting to BOX, by the side
// when converting from it.
void NDrillFeature::ChangeCoordSystem()
{
    const int previous = mLastCoordSystem;
    const int next = CoordSystem.GetId();
    if (previous == next) {
        return;
    }
    const NShape& outline = Outline();
    // The positions are still in the old system although the list already shows the new one, so
    // the old system is passed instead of CURRENT_SYSTEM.
    ConvertToCenterCoords(static_cast<unsigned int>(previous));
    mOutline->Recalculate();
    const double greatest = outline.GetMaxX();
    const double least = outline.GetMinX();
    const bool hole = Type.GetId() == HOLE;
    void* const hint = this;

    // With a box from -25 to 25, X 20 gives 25 - 20 = 5 and X -20 gives -20 + 25 = 5.
    auto fromBox = [&](double x) { return x >= 0.0 ? greatest - x : x - least; };
    switch (next) {
    case COORD_NONE:
    case CENTER:
        for (NUIDoubleParam* param : {&StartX, &StartY, &EndX, &EndY}) {
            param->SetValue(param->GetValue(), false, hint);
        }
        break;
    case BOX:
        StartX.SetValue(fromBox(StartX.GetValue()), false, hint);
        if (hole) {
            EndX.SetValue(StartX.GetValue());
        } else {
            EndX.SetValue(fromBox(EndX.GetValue()), false, hint);
        }
        StartY.SetValue(StartY.GetValue(), false, hint);
        EndY.SetValue(EndY.GetValue(), false, hint);
        break;
    case EDGE: {
        // Asked only now, because converting from centre coordinates may have changed the side.
        // The formulas undo those of ConvertToCenterCoords: with the edge at 24, X 20 becomes 4,
        // and with the edge at -24, X -20 becomes -20 + 24 = 4.
        const bool plus = OnPlusSide();
        const unsigned int side = static_cast<unsigned int>(Side.GetId());
        const double startEdge = outline.GetXAtY(StartY.GetValue(), side);
        StartX.SetValue(plus ? startEdge - StartX.GetValue() : StartX.GetValue() - startEdge, false, hint);
        if (hole) {
            EndX.SetValue(StartX.GetValue(), false, hint);
        } else {
            const double endEdge = outline.GetXAtY(EndY.GetValue(), side);
            EndX.SetValue(plus ? endEdge - EndX.GetValue() : EndX.GetValue() - endEdge, false, hint);
        }
        StartY.SetValue(StartY.GetValue(), false, hint);
        EndY.SetValue(EndY.GetValue(), false, hint);
        break;
    }
    default:
        break;
    }
    // Recorded only after the positions are rewritten, because the next change converts from this
    // system.
    mLastCoordSystem = next;
}

} // namespace NJob
