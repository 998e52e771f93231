/*
 * Builds the position list, modifier and curve of a bevel or shelf and keeps them consistent while
 * the type changes. The constructor picks the offered types from the group name and then observes
 * Type. Each accepted change of Type runs UpdateObserver, which saves the modifier of the type
 * being left, applies the range and unit of the new one, and ends in UpdateFieldVisibility.
 * mLastType links one change to the next, so it is updated only after the old value has been
 * saved.
 */
#include "job/NBevel.h"

#include "job/NBevel_Language.h"
#include "job/NJobText.h"

#include <string>

namespace NJob {

void NBevel_Language::DefineText()
{
    SetText("ERR_TYPE_INVALID", "The bevel type is invalid.");
    SetText("ERR_MODIFIER_INVALID", "The bevel modifier is invalid.");
    SetText("ERR_CURVE_INVALID", "The bevel curve is invalid.");
    // These position names are their own keys: the constructor passes the same strings to
    // GetTranslatedText for the list labels.
    for (const char* key : {"Automatic", "Back", "Center", "Base", "Base %", "Fixed", "Percent", "Bevel", "Front"}) {
        SetText(key, key);
    }
    SetText("ERR_INVALID_SHELF_WIDTH", "The shelf width is invalid");
}

namespace {

constexpr unsigned int BEVEL_CHECK_FLAGS = 4;
constexpr int UNIT_MM = 1;
constexpr int UNIT_DIOPTRES = 5;
constexpr int UNIT_PERCENT = 7;

bool IsPercentType(int type)
{
    return type == NBevel::POSITION_BASE_PERCENT || type == NBevel::POSITION_PERCENT;
}

// Automatic and Center are in neither this group nor the percent one, so leaving them saves no
// modifier.
bool IsMillimetreType(int type)
{
    return type == NBevel::POSITION_BACK || type == NBevel::POSITION_BASE || type == NBevel::POSITION_FIXED ||
           type == NBevel::POSITION_BEVEL || type == NBevel::POSITION_FRONT;
}

} // namespace

NBevel::NBevel(const char* name, NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NBevel_Language>::ClassID()), mGroup(name != nullptr ? name : ""),
      EdgeAngle("EdgeAngle", &mGroup)
{
    mGroup.AttachTo(parent);
    // A name with "Bevel" gets the full list except "Bevel" itself; one with "Shelf" gets "?",
    // Base, Fixed and Bevel.
    const std::string groupName = mGroup.GetName();
    const bool bevel = groupName.find("Bevel") != std::string::npos;
    const bool shelf = IsShelf();

    Type.mName = "Type";
    Type.SetUILabel("Position");
    const struct {
        int id;
        const char* key;
        bool wanted;
    } positions[] = {
        {POSITION_UNKNOWN, "?", true},         {POSITION_AUTOMATIC, "Automatic", bevel},
        {POSITION_BACK, "Back", bevel},        {POSITION_CENTER, "Center", bevel},
        {POSITION_BASE, "Base", true},         {POSITION_BASE_PERCENT, "Base %", bevel},
        {POSITION_FIXED, "Fixed", true},       {POSITION_PERCENT, "Percent", bevel},
        {POSITION_BEVEL, "Bevel", shelf},      {POSITION_FRONT, "Front", bevel},
    };
    for (const auto& position : positions) {
        const bool known = position.id != POSITION_UNKNOWN;
        // The unknown entry shows its "?" as it stands, without a translation lookup.
        const std::string label = known ? GetTranslatedText(position.key).ToString() : position.key;
        AddListItemIfNeeded(position.wanted, std::make_unique<NListItem>(label, "", position.id, known));
    }
    // Type has no observer from this class yet, so the first selection leaves mLastType at 0 and
    // the modifier at the range set below.
    Type.GoToID(bevel ? POSITION_AUTOMATIC : POSITION_FIXED);

    Modifier.Init(0.0, -20.0, 20.0, "Modifier");
    Modifier.SetUnit(UNIT_MM);
    Modifier.SetVisible(false);
    Modifier.SetUILabel("Modifier");
    Curve.Init(0.0, 0.0, 14.0, "Curve");
    Curve.SetUnit(UNIT_DIOPTRES);
    Curve.SetVisible(false);
    Curve.SetUILabel("Dpt");

    mGroup.AddParam(&Type);
    mGroup.AddParam(&Modifier);
    mGroup.AddParam(&Curve);
    // Observing starts once the list is filled and both number fields are set up, so
    // UpdateObserver never runs on a half-built bevel.
    Type.AddObserver(this);

    mChecks.SetLanguage(this);
    mChecks.AddCheck(&Type, BEVEL_CHECK_FLAGS, "ERR_TYPE_INVALID");
    mChecks.AddCheck(&Modifier, BEVEL_CHECK_FLAGS, "ERR_MODIFIER_INVALID");
    mChecks.AddCheck(&Curve, BEVEL_CHECK_FLAGS, "ERR_CURVE_INVALID");
}

NBevel::~NBevel()
{
    Type.RemoveObserver(this);
}

bool NBevel::IsShelf() const
{
    return mGroup.GetName().find("Shelf") != std::string::npos;
}

void NBevel::AddListItemIfNeeded(bool wanted, std::unique_ptr<NListItem> item)
{
    if (wanted) {
        Type.AddItem(std::move(item));
    }
}

void NBevel::UpdateObserver(NObservable* source, void* /*hint*/)
{
    // The item check stands before GetId, so the id is not asked for when the list returns no
    // item.
    if (source != &Type || Type.GetListItem(-1) == nullptr || Type.GetId() == POSITION_UNKNOWN) {
        return;
    }
    const int type = Type.GetId();
    const bool shelf = IsShelf();
    if (!shelf) {
        // Automatic and Center take no modifier from the operator: the field counts as set and
        // valid, and clearing it does not make it invalid. For the other bevel types an emptied
        // modifier is invalid.
        if (type == POSITION_AUTOMATIC || type == POSITION_CENTER) {
            {
                // The hold ends with this block, so the change is announced after the state has
                // been released.
                const auto hold = Modifier.LockState();
                Modifier.mSet = true;
                Modifier.mValid = true;
                Modifier.mInvalidWhenCleared = false;
            }
            Modifier.AnnounceChange();
            {
                const auto hold = Curve.LockState();
                Curve.mSet = true;
                Curve.mInvalidWhenCleared = false;
            }
            Curve.AnnounceChange();
        } else {
            Modifier.mInvalidWhenCleared = true;
        }
    }
    // Must come before the new range: it files the current number under mLastType, which still
    // names the type being left. Going from Percent at 40 to Back puts 40 in the percent slot and
    // then brings back the millimetre value.
    RememberModifier();
    if (IsPercentType(type)) {
        // The slot is read after RememberModifier has run, so a change from Percent to "Base %"
        // gets back the value just saved.
        ApplyModifierRange(0.0, 100.0, mSavedPercentModifier);
    } else if (type == POSITION_BACK || type == POSITION_BASE || type == POSITION_FIXED ||
               mLastType == POSITION_FRONT) {
        // Automatic, Center, Bevel and Front keep the present range, unless the type being left is
        // Front.
        ApplyModifierRange(-30.0, 30.0, mSavedMillimetreModifier);
    }
    {
        // Announced below with the rest, not as an attribute change of its own.
        const auto hold = Modifier.LockState();
        Modifier.mUnit = IsPercentType(type) ? UNIT_PERCENT : UNIT_MM;
    }
    Modifier.AnnounceChange();
    mLastType = type;
    UpdateFieldVisibility();
}

void NBevel::RememberModifier()
{
    // The slot follows the kind of the type being left; with mLastType at 0 there is none and
    // nothing is saved.
    double* slot = nullptr;
    if (IsPercentType(mLastType)) {
        slot = &mSavedPercentModifier;
    } else if (IsMillimetreType(mLastType)) {
        slot = &mSavedMillimetreModifier;
    }
    if (slot == nullptr) {
        return;
    }
    // An empty modifier is remembered as 0 on a bevel, while on a shelf the slot keeps what it
    // held.
    if (!Modifier.IsEmpty()) {
        *slot = Modifier.GetStoredValue();
    } else if (!IsShelf()) {
        *slot = 0.0;
    }
}

void NBevel::ApplyModifierRange(double min, double max, double remembered)
{
    bool wasEmpty = false;
    {
        const auto hold = Modifier.LockState();
        wasEmpty = Modifier.mEmpty;
        Modifier.mMin = min;
        Modifier.mMax = max;
        Modifier.mEmpty = false;
        Modifier.mSet = true;
        // The old number is judged against the new range: 50 left from a percent type is invalid
        // in -30 to 30 until another value replaces it.
        Modifier.mValid = min <= Modifier.mValue && Modifier.mValue <= max;
    }
    // The empty mark was lifted above, so a shelf field that was empty is cleared again; on a
    // bevel it stays filled.
    if (wasEmpty && IsShelf()) {
        Modifier.Clear();
    }
    // A kind of type not saved before has no remembered value, and the current number stays.
    if (remembered != UNSET_MODIFIER) {
        Modifier.SetValue(remembered);
    }
}

void NBevel::UpdateFieldVisibility()
{
    if (Type.GetListItem(-1) == nullptr) {
        return;
    }
    const int type = Type.GetId();
    switch (type) {
    case POSITION_UNKNOWN:
        return;
    case POSITION_BASE:
    case POSITION_BASE_PERCENT:
        // Types that follow a base curve need one: the field is shown, and while it is empty it is
        // invalid.
        Curve.SetVisible(true);
        {
            const auto hold = Curve.LockState();
            Curve.mInvalidWhenCleared = true;
            if (Curve.mEmpty) {
                Curve.mValid = false;
            }
        }
        Curve.AnnounceChange();
        Modifier.SetVisible(true);
        return;
    default:
        break;
    }
    // The other types do not use the curve, so it is hidden and marked valid even when empty.
    Curve.SetVisible(false);
    {
        const auto hold = Curve.LockState();
        Curve.mInvalidWhenCleared = false;
        Curve.mValid = true;
    }
    Curve.AnnounceChange();
    // Bevel is in neither branch, so the modifier stays shown or hidden as it was.
    if (type == POSITION_AUTOMATIC || type == POSITION_CENTER || type == POSITION_FRONT) {
        Modifier.SetVisible(false);
    } else if (type == POSITION_BACK || type == POSITION_FIXED || type == POSITION_PERCENT) {
        Modifier.SetVisible(true);
    }
}

void NBevel::Clear()
{
    Type.GoToID(IsShelf() ? POSITION_FIXED : POSITION_AUTOMATIC);
    // Reset after the type change above, because UpdateObserver sets mLastType and may fill a
    // slot. At 0, the next change of type saves nothing.
    mLastType = 0;
    Modifier.SetValue(0.0);
    Curve.SetValue(0.0);
    mSavedMillimetreModifier = UNSET_MODIFIER;
    mSavedPercentModifier = UNSET_MODIFIER;
}

} // namespace NJob
