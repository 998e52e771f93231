/*
 * Keeps a list of usable tools for each machining phase and picks one tool in it. A notice from
 * the material or edge type list leads to UpdateLists, which works out the flat edge flag, puts
 * the lists back to their fixed items, has the tool store fill them and then chooses again. The
 * stored ids steer that choice for finishing and grooving; the other phases take the first
 * selectable tool. Until the first update the lists hold nothing but their fixed items.
 */
#include "process/NLensToolSelection.h"

#include "process/NLensToolSelection_Language.h"
#include "process/NTool.h"
#include "process/NToolStore.h"
#include "process/NToolStoreLocation.h"
#include "utils/NWException.h"

#include <climits>

namespace {

// Called while the language base is being built, so the table's texts are loaded before the base
// gets the id. The id is static because a reference to it is returned.
const NUtils::NWClassID& SelectionClass()
{
    static const NUtils::NWClassID id("NJob", "NLensToolSelection");
    NLensToolSelection_Language table;
    table.LoadText();
    return id;
}

// Indexed by PHASE, so the order must follow the enum. The tool store is asked with these same
// strings.
constexpr const char* kPhaseNames[NLensToolSelection::PHASE_COUNT] = {
    "Roughing",  "Finishing", "DryPolishing", "WetPolishing",         "Drilling",
    "Shelving",  "Grooving",  "FrontSafetyBevelling", "BackSafetyBevelling",
};

// Also indexed by PHASE; an entry out of place would tie a stored id to another phase.
constexpr const char* kToolIdNames[NLensToolSelection::PHASE_COUNT] = {
    "_QTV_ROUGH_TOOL", "_QTV_FINISH_TOOL", "_QTV_DRY_POLISH_TOOL", "_QTV_WET_POLISH_TOOL", "_QTV_DRILL_TOOL",
    "_QTV_SHELF_TOOL", "_QTV_GROOVE_TOOL", "_QTV_FRONT_SB_TOOL",   "_QTV_BACK_SB_TOOL",
};

// Reselection order after a refill; the two safety bevels come back to front.
constexpr NLensToolSelection::PHASE kReselectOrder[] = {
    NLensToolSelection::ROUGHING,      NLensToolSelection::FINISHING, NLensToolSelection::DRY_POLISHING,
    NLensToolSelection::WET_POLISHING, NLensToolSelection::DRILLING,  NLensToolSelection::SHELVING,
    NLensToolSelection::GROOVING,      NLensToolSelection::BACK_SAFETY_BEVELLING,
    NLensToolSelection::FRONT_SAFETY_BEVELLING,
};

// Roughing and finishing have no NONE item, so without a usable tool they show the unknown one.
bool HasNone(NLensToolSelection::PHASE phase)
{
    return phase != NLensToolSelection::ROUGHING && phase != NLensToolSelection::FINISHING;
}

// Null for the fixed items, which are added without a tool.
NTool* ToolOf(const NListItem* item)
{
    return static_cast<NTool*>(item->mData);
}

} // namespace

NLensToolSelection::NLensToolSelection(NToolStore* store, NListParam* materialList, NListParam* edgeTypeList)
    : NUtils::NWLanguage(SelectionClass()), mToolStore(store), mMaterialList(materialList),
      mEdgeTypeList(edgeTypeList)
{
    for (int phase = 0; phase < PHASE_COUNT; ++phase) {
        mToolLists[phase].mName = kPhaseNames[phase];
    }
    ResetLists();
    for (int phase = 0; phase < PHASE_COUNT; ++phase) {
        // The start value 0 means that no tool is stored; Reselect tests for it.
        mToolIds[phase].Init(0, 0, INT_MAX, kToolIdNames[phase]);
    }
}

// Signs off so that neither list notifies a destroyed selection. Both lists must therefore still
// exist at this point.
NLensToolSelection::~NLensToolSelection()
{
    if (mEdgeTypeList != nullptr) {
        mEdgeTypeList->RemoveObserver(this);
    }
    if (mMaterialList != nullptr) {
        mMaterialList->RemoveObserver(this);
    }
}

const char* NLensToolSelection::PhaseName(PHASE phase)
{
    return kPhaseNames[phase];
}

std::vector<NIntParam*> NLensToolSelection::GetToolIdsInEyeOrder()
{
    return {&mToolIds[ROUGHING], &mToolIds[FINISHING], &mToolIds[DRY_POLISHING],
            &mToolIds[WET_POLISHING], &mToolIds[GROOVING], &mToolIds[SHELVING],
            &mToolIds[DRILLING], &mToolIds[FRONT_SAFETY_BEVELLING], &mToolIds[BACK_SAFETY_BEVELLING]};
}

void NLensToolSelection::InitializeList(NListParam& list, bool withNone)
{
    list.ClearItems();
    if (withNone) {
        list.AddItem("NONE", "", NONE_ID, true, nullptr);
    }
    // Not selectable, so the searches for a usable tool pass over it even where NONE stands before
    // it at index 0.
    list.AddItem("UNKNOWN REQUESTED TOOL", "", UNKNOWN_TOOL_ID, false, nullptr);
    list.GoToID(withNone ? NONE_ID : UNKNOWN_TOOL_ID, NListParam::LIST_INITIALISED);
}

void NLensToolSelection::ResetLists()
{
    for (int phase = 0; phase < PHASE_COUNT; ++phase) {
        InitializeList(mToolLists[phase], HasNone(static_cast<PHASE>(phase)));
    }
}

// The order matters: the fill hands the flat edge flag to the store, and the new choice searches
// the filled lists.
void NLensToolSelection::UpdateLists()
{
    // Without an edge type list, or with an empty one, the type is -1 and the edge counts as not
    // flat.
    const int edgeType = mEdgeTypeList != nullptr && mEdgeTypeList->GetItemCount() > 0 ? mEdgeTypeList->GetId() : -1;
    mFlatEdge = edgeType == 3 || edgeType == 4;
    ResetLists();
    FillListsFromToolStore();
    for (const PHASE phase : kReselectOrder) {
        Reselect(phase);
    }
}

// Roughing always cuts a flat edge; the phases after grooving offer every installed tool.
void NLensToolSelection::FillListsFromToolStore()
{
    if (mToolStore == nullptr || mMaterialList == nullptr || mMaterialList->GetItemCount() == 0) {
        return;
    }
    const auto material = mMaterialList->GetListItem(-1);
    // The "?" material is not selectable and ends here, which leaves the lists with their fixed
    // items.
    if (material == nullptr || !material->mSelectable) {
        return;
    }
    const std::string name = material->GetLabel();
    // One row per phase with the two flags passed to the store; roughing passes true whatever the
    // edge type is.
    const struct {
        PHASE mPhase;
        bool mFlatEdge;
        bool mBevelRule;
    } fills[] = {
        {ROUGHING, true, true},
        {FINISHING, mFlatEdge, true},
        {DRY_POLISHING, mFlatEdge, true},
        {WET_POLISHING, mFlatEdge, true},
        {DRILLING, mFlatEdge, false},
        {SHELVING, mFlatEdge, false},
        {GROOVING, mFlatEdge, true},
        {BACK_SAFETY_BEVELLING, mFlatEdge, false},
        {FRONT_SAFETY_BEVELLING, mFlatEdge, false},
    };
    for (const auto& fill : fills) {
        mToolStore->GetListOfTool(&mToolLists[fill.mPhase], name, kPhaseNames[fill.mPhase], fill.mFlatEdge,
                                  fill.mBevelRule);
    }
}

void NLensToolSelection::UpdateObserver(NObservable* source, void* hint)
{
    const int change = NListParam::ChangeTypeOf(hint);
    // An emptied list names no material to fill for, so the present tools stay until another
    // change comes.
    if (source == mMaterialList && change == NListParam::LIST_CLEARED) {
        return;
    }
    if (source == mEdgeTypeList && change == KEEP_LISTS_HINT) {
        return;
    }
    UpdateLists();
}

// A stored id counts for finishing and grooving alone. In the other phases it is not looked at,
// and the first selectable tool wins.
void NLensToolSelection::Reselect(PHASE phase)
{
    NListParam& list = mToolLists[phase];
    switch (phase) {
    case FINISHING: {
        const int stored = mToolIds[FINISHING].GetValue();
        if (stored == 0) {
            SelectFirstValid(list);
        } else {
            // Finishing has no NONE item to fall back on, so a stored tool that is gone shows as
            // unknown.
            SelectStoredId(list, stored, UNKNOWN_TOOL_ID);
        }
        break;
    }
    case GROOVING: {
        const int stored = mToolIds[GROOVING].GetValue();
        if (stored == 0) {
            SelectFourAxesGroovingTool(list);
        } else {
            // A stored grooving tool that is gone falls back to NONE, not to another tool.
            SelectStoredId(list, stored, NONE_ID);
        }
        break;
    }
    default:
        SelectFirstValid(list);
        break;
    }
}

// Searches never pick the first item, which is one of the fixed ones.
void NLensToolSelection::SelectFirstValid(NListParam& list)
{
    // With NONE, the unknown item and tool 12 in the list, n = 1 is passed over and 12 is chosen.
    // If nothing is selectable, the item chosen by InitializeList stays.
    for (int n = 1; n < list.GetItemCount(); ++n) {
        const auto item = list.GetListItem(n);
        if (item->mSelectable) {
            list.GoToID(item->mId);
            return;
        }
    }
}

// Compares ids without asking whether the item is selectable, so a stored tool in the list is
// chosen even when it is not. With tools 5 and 8, a stored 8 gives 8 and a stored 9 gives
// missingId.
void NLensToolSelection::SelectStoredId(NListParam& list, int storedId, int missingId)
{
    for (int n = 1; n < list.GetItemCount(); ++n) {
        if (list.GetListItem(n)->mId == storedId) {
            list.GoToID(storedId);
            return;
        }
    }
    list.GoToID(missingId);
}

// Chooses each candidate before testing it and stops at the first with four axes. Of tools 5, 8
// and 9, where 8 alone has four axes, 8 stays chosen; if none has them, the last candidate, 9,
// stays.
void NLensToolSelection::SelectFourAxesGroovingTool(NListParam& list)
{
    for (int n = 1; n < list.GetItemCount(); ++n) {
        const auto item = list.GetListItem(n);
        if (!item->mSelectable || ToolOf(item.get()) == nullptr) {
            continue;
        }
        list.GoToID(item->mId);
        try {
            if (ToolOf(item.get())->GetLocation()->mCanDoFourAxes.GetValue()) {
                return;
            }
        } catch (const NUtils::NWException&) {
            // A selectable tool is installed; one that is not simply cannot be the four-axes one.
        }
    }
}
