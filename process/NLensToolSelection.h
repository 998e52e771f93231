#pragma once

#include "params/NIntParam.h"
#include "params/NListParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <array>
#include <vector>

class NToolStore;

// The tool choice of one eye for each machining phase: nine choice lists of tools and
// nine stored tool ids that travel with the job. The lists are refilled for the lens
// material and the eye's edge type; the ids are only read here, never written.
class NLensToolSelection : public NUtils::NWLanguage, public NObserver {
public:
    // In the order of the lists and ids.
    enum PHASE {
        ROUGHING,
        FINISHING,
        DRY_POLISHING,
        WET_POLISHING,
        DRILLING,
        SHELVING,
        GROOVING,
        FRONT_SAFETY_BEVELLING,
        BACK_SAFETY_BEVELLING,
        PHASE_COUNT
    };
    // The two fixed items of a list.
    static constexpr int NONE_ID = -2;
    static constexpr int UNKNOWN_TOOL_ID = -1;
    // A change of the edge type list with this hint leaves the lists as they are.
    static constexpr int KEEP_LISTS_HINT = 1;

    // The three pointers are not owned. Observation is registered by whoever builds the
    // selection, since the lists it observes outlive it only when that owner says so.
    NLensToolSelection(NToolStore* store, NListParam* materialList, NListParam* edgeTypeList);
    NLensToolSelection(const NLensToolSelection&) = delete;
    NLensToolSelection& operator=(const NLensToolSelection&) = delete;
    ~NLensToolSelection() override;

    // Every list back to its fixed items; the stored ids stay.
    void ResetLists();
    static void InitializeList(NListParam& list, bool withNone);
    // The store's tools for the lens material into every list; nothing while the
    // material is "?" or there is no store.
    void FillListsFromToolStore();
    // Flat edge, reset, fill, then a new choice in every list.
    void UpdateLists();
    void UpdateObserver(NObservable* source, void* hint) override;

    // The phase as the tool store names it ("Roughing" ...).
    static const char* PhaseName(PHASE phase);
    NListParam& GetList(PHASE phase) { return mToolLists[phase]; }
    const NListParam& GetList(PHASE phase) const { return mToolLists[phase]; }
    NIntParam& GetToolId(PHASE phase) { return mToolIds[phase]; }
    const NIntParam& GetToolId(PHASE phase) const { return mToolIds[phase]; }
    // The nine ids in the order in which an eye lists them in its group.
    std::vector<NIntParam*> GetToolIdsInEyeOrder();
    bool IsFlatEdge() const { return mFlatEdge; }
    NToolStore* GetToolStore() const { return mToolStore; }
    NListParam* GetMaterialList() const { return mMaterialList; }
    NListParam* GetEdgeTypeList() const { return mEdgeTypeList; }

private:
    void Reselect(PHASE phase);
    void SelectFirstValid(NListParam& list);
    void SelectStoredId(NListParam& list, int storedId, int missingId);
    void SelectFourAxesGroovingTool(NListParam& list);

    NToolStore* mToolStore;
    NListParam* mMaterialList;
    NListParam* mEdgeTypeList;
    bool mFlatEdge = false;
    std::array<NListParam, PHASE_COUNT> mToolLists;
    std::array<NIntParam, PHASE_COUNT> mToolIds;
};
