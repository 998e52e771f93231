#pragma once

#include "machine/NCounterTable.h"
#include "machine/NCounterTableRowColor.h"
#include "machine/NGenericCounterList.h"
#include "machine/NMachineCounters.h"
#include "machine/NMaterialCounterList.h"
#include "params/NUIStringParam.h"
#include "utils/NObservable.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <cstdint>
#include <memory>

class NMaterialLibrary;
class NToolStore;

// The instrument's usage counts: program starts and traces, traces by the kind of
// object traced, and one counter group per lens material; and the three table
// models the counters page shows. Built once by the machine after the process data
// are loaded; each start counts one more "software_start".
class NCounters : public NObservable, public NObserver, public NUtils::NWLanguage {
public:
    // Either may be null: without a material library there are no material counters.
    NCounters(NToolStore* toolStore, NMaterialLibrary* materialLibrary);
    ~NCounters() override;
    NCounters(const NCounters&) = delete;
    NCounters& operator=(const NCounters&) = delete;

    // From the tool store: tells the own observers with the hint 999. From anything
    // else (the counts behind the tables): recolours the machine table and tells the
    // own observers with the hint 0.
    void UpdateObserver(NObservable* source, void* hint) override;

    // Each call builds the table anew and returns it; the table of the previous call
    // is gone then. Owned by the counters.
    NCounterTable* GetMachineCounterTable();
    NCounterTable* GetMaterialCounterTable();
    NCounterTable* GetTraceCounterTable();
    void UpdateMachineCounterTable();
    void UpdateMachineCounterTableColor();

    // The trace counter of a frame type (1, 2, 5, 6) or a blank type (1, 2, 5); null
    // for a type that has none.
    NGenericCounter* GetFrameCounter(int frameType) const;
    NGenericCounter* GetBlankCounter(int blankType) const;

    // The hints the counters' own observers hear.
    static constexpr intptr_t HINT_TOOL_STORE = 999;
    static constexpr intptr_t HINT_COUNTS = 0;

    NToolStore* mToolStore;
    NMaterialLibrary* mMaterialLibrary;
    NUIStringParam mNameLabel;
    NUIStringParam mCycleLabel;
    NUIStringParam mLifetimeLabel;
    NUIStringParam mResetLabel;
    std::unique_ptr<NCounterTable> mMachineTable;
    std::unique_ptr<NCounterTable> mMaterialTable;
    std::unique_ptr<NCounterTable> mTraceTable;
    NCounterTableRowColor mHeaderColor;
    NCounterTableRowColor mSecondColor;
    NCounterTableRowColor mAlarmColor;
    NCounterTableRowColor mOddRowColor;
    NCounterTableRowColor mEvenRowColor;
    NMachineCounters mMachineCounters;
    NMaterialCounterList mMaterialCounters;
    NGenericCounterList mTraceCounters;

private:
    void AddLibraryMaterials();
    NObservable* ToolStoreObservable() const;
    void ForgetMachineTable();
    void ForgetMaterialTable();
    void ForgetTraceTable();
    void ColourZebra(NCounterTable& table) const;
};
