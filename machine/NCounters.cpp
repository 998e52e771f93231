/*
 * Builds the three table models of the counters page and keeps the machine table's colours in step
 * with the counts. The constructor adds the machine and trace counters before it loads their
 * stored values, and turns to materials and the tool store after that. Each table getter drops its
 * old table, fills a new one with cells that point at the live parameters, and registers this
 * object as their observer. A later change arrives in UpdateObserver, which passes it on to this
 * object's own observers. The Forget methods undo the registration before they release a table.
 */
#include "machine/NCounters.h"

#include "machine/NCounters_Language.h"
#include "params/NSetupSystem.h"
#include "params/NUIListParam.h"
#include "process/NMaterialLibrary.h"
#include "process/NToolStore.h"
#include "tracer/TracerText.h"

#include <cstdio>

// The keys are matched as plain strings, so a key changed here has to change in the constructor
// and the table builders too.
void NCounters_Language::DefineText()
{
    SetText("NAME", "Name");
    SetText("LOCATION", "Location");
    SetText("CYCLE", "Cycles");
    SetText("LIFETIME", "Lifetime");
    SetText("RESET", "Reset");
    SetText("STOP_COUNT", "Stop");
    SetText("RECUT_COUNT", "Recut");
    SetText("FULL_COUNT", "Full");
    SetText("AVG_TIME", "Avg Time");
    SetText("COUNT", "Count");
}

namespace {

// The trace counters in their order, with the frame or blank type each one counts.
struct TraceCounterKind {
    const char* name;
    // 0 means that the entry counts no frame type; the same holds for the blank type below.
    int frameType;
    int blankType;
};

// The names double as lookup keys: the constructor adds one counter for each, and the frame and
// blank lookups ask for the same strings. A changed name also changes the name its count is stored
// under, as NGenericCounter derives one from the other.
constexpr TraceCounterKind TRACE_COUNTERS[] = {
    {"Metal Frames", 1, 0},        {"Plastic Frames", 2, 0}, {"Metal-Wrap Frames", 5, 0},
    {"Plastic-Wrap Frames", 6, 0}, {"Patterns", 0, 2},       {"Rimless Lenses", 0, 5},
    {"Beveled Lenses", 0, 1},
};

// Column widths are shares of the table's width: 0.5 + 3 * 1/6, 6 * 1/6 and 3 * 1/3 each come to
// 1.
constexpr double SIXTH = 1.0 / 6.0;
constexpr double THIRD = 1.0 / 3.0;

// Observers are handed a void*, so the hint travels as the pointer's value, 999 for instance. It
// is a number and must not be dereferenced.
void* Hint(intptr_t value)
{
    return reinterpret_cast<void*>(value);
}

} // namespace

NCounters::NCounters(NToolStore* toolStore, NMaterialLibrary* materialLibrary)
    : NWLanguage(TracerText::ClassOf<NCounters_Language>()), mToolStore(toolStore), mMaterialLibrary(materialLibrary)
{
    mMachineCounters.AddCounter("software_start");
    mMachineCounters.AddCounter("total_traces");
    // Loading comes between adding and incrementing: the counter must exist to receive its stored
    // value, and the new start must be added to that value rather than be replaced by it.
    NSetupSystem::Load(&mMachineCounters.mAddress);
    mMachineCounters.GetCounter("software_start")->Increment();

    for (const TraceCounterKind& kind : TRACE_COUNTERS) {
        mTraceCounters.AddCounter(kind.name);
    }
    NSetupSystem::Load(&mTraceCounters.mAddress);

    // Header, odd and even rows share one blue and differ only in alpha: 150, 60 and 80.
    mHeaderColor.Set(56, 112, 233, 150);
    mSecondColor.Set(255, 247, 120, 255);
    mAlarmColor.Set(255, 159, 159, 255);
    mOddRowColor.Set(56, 112, 233, 60);
    mEvenRowColor.Set(56, 112, 233, 80);
    // These labels title the machine table; the other two tables look their titles up by key each
    // time they are built.
    mNameLabel.Init(GetTranslatedText("NAME").ToString(), "NAME");
    mCycleLabel.Init(GetTranslatedText("CYCLE").ToString(), "CYCLE");
    mLifetimeLabel.Init(GetTranslatedText("LIFETIME").ToString(), "LIFETIME");
    mResetLabel.Init(GetTranslatedText("RESET").ToString(), "RESET");

    if (mMaterialLibrary != nullptr) {
        // The stored counters come first so that the library's materials join them; the closing
        // Save runs after the last material is in.
        mMaterialCounters.LoadFromFile();
        mMaterialCounters.StartSaving();
        AddLibraryMaterials();
        mMaterialCounters.Save();
    }
    for (const auto& counter : mMaterialCounters.GetCounters()) {
        counter->UpdateAverageTime();
    }
    // Registered last, when counters, colours and labels are ready, because a notice may arrive
    // from here on.
    if (NObservable* store = ToolStoreObservable()) {
        store->AddObserver(this);
    }
}

NCounters::~NCounters()
{
    // The tool store is not owned here, so it must still exist at this point; left registered, it
    // would go on notifying a destroyed object.
    if (NObservable* store = ToolStoreObservable()) {
        store->RemoveObserver(this);
    }
    ForgetMachineTable();
    ForgetMaterialTable();
    ForgetTraceTable();
}

void NCounters::UpdateObserver(NObservable* source, void* /*hint*/)
{
    // Both sides are NObservable pointers, the type a notice carries. The null test keeps a null
    // source from matching an absent tool store.
    if (source != nullptr && source == ToolStoreObservable()) {
        mChanged = true;
        NotifyObservers(this, Hint(HINT_TOOL_STORE));
        return;
    }
    // A changed count can change whether a part is due, so the machine rows are coloured anew in
    // place, without a rebuild. The other tables' colours do not depend on counts.
    if (mMachineTable) {
        if (!mMachineTable->mRows.empty()) {
            mMachineTable->mRows.front().mColor = mHeaderColor;
        }
        UpdateMachineCounterTableColor();
    }
    mChanged = true;
    NotifyObservers(this, Hint(HINT_COUNTS));
}

// Registration and table live and die together: without a table there is nothing to take off. The
// loop covers hidden counters too, as UpdateMachineCounterTable registers with them as well.
void NCounters::ForgetMachineTable()
{
    if (!mMachineTable) {
        return;
    }
    for (const auto& counter : mMachineCounters.GetCounters()) {
        counter->mCounter.RemoveObserver(this);
        counter->mLife.RemoveObserver(this);
    }
    mMachineTable.reset();
}

void NCounters::ForgetMaterialTable()
{
    if (!mMaterialTable) {
        return;
    }
    for (const auto& counter : mMaterialCounters.GetCounters()) {
        // Matches GetMaterialCounterTable, which registers with the counter itself and not with
        // its single counts.
        counter->RemoveObserver(this);
    }
    mMaterialTable.reset();
}

void NCounters::ForgetTraceTable()
{
    if (!mTraceTable) {
        return;
    }
    for (const auto& counter : mTraceCounters.GetCounters()) {
        counter->mCount.RemoveObserver(this);
    }
    mTraceTable.reset();
}

// Leaves the rows uncoloured; GetMachineCounterTable applies the colours afterwards.
void NCounters::UpdateMachineCounterTable()
{
    ForgetMachineTable();
    mMachineTable = std::make_unique<NCounterTable>();
    NCounterTable& table = *mMachineTable;
    table.SetColumSize(0, 0.5);
    for (unsigned column = 1; column <= 3; ++column) {
        table.SetColumSize(column, SIXTH);
    }
    // A row is filled before the next AddRow, because the rows sit in a vector and may move when
    // it grows.
    NCounterTableRow* header = table.AddRow();
    for (const NUIStringParam* label : {&mNameLabel, &mCycleLabel, &mLifetimeLabel, &mResetLabel}) {
        header->mCells.emplace_back(NCounterCell::HEADER, label->GetValue(), nullptr);
    }
    for (const auto& counter : mMachineCounters.GetCounters()) {
        if (counter->mHidden) {
            continue;
        }
        NCounterTableRow* row = table.AddRow();
        row->mCells.emplace_back(NCounterCell::TEXT, counter->GetName(), counter.get());
        // The owner given to this cell is what UpdateMachineCounterTableColor casts back to a
        // counter, so column 1 must keep it. The cell points at the live count and not at a copy.
        row->mCells.emplace_back(NCounterCell::INT_VALUE, &counter->mCounter, false, counter.get());
        row->mCells.emplace_back(NCounterCell::INT_VALUE, &counter->mLife, true, counter.get());
        row->mCells.emplace_back(NCounterCell::RESET_BUTTON, &counter->mCounter, false, nullptr);
    }
    // Runs over all counters again, since the loop above skips hidden ones and these are observed
    // too.
    for (const auto& counter : mMachineCounters.GetCounters()) {
        counter->mCounter.AddObserver(this);
        counter->mLife.AddObserver(this);
    }
}

// Row 0 is the header and is left alone, so fewer than two rows means nothing to colour. Row 1
// gets the odd colour, row 2 the even one, and a due counter's alarm colour then replaces either.
void NCounters::UpdateMachineCounterTableColor()
{
    if (!mMachineTable || mMachineTable->mRows.size() < 2) {
        return;
    }
    std::vector<NCounterTableRow>& rows = mMachineTable->mRows;
    for (size_t i = 1; i < rows.size(); ++i) {
        rows[i].mColor = i % 2 == 1 ? mOddRowColor : mEvenRowColor;
        const std::vector<NCounterCell>& cells = rows[i].mCells;
        const auto* counter = cells.size() > 1 ? static_cast<const NPartCounter*>(cells[1].mOwner) : nullptr;
        if (counter != nullptr && counter->IsDue()) {
            rows[i].mColor = mAlarmColor;
        }
    }
}

NCounterTable* NCounters::GetMachineCounterTable()
{
    std::printf("NCounters::GetMachineCounterTable\n");
    UpdateMachineCounterTable();
    if (!mMachineTable->mRows.empty()) {
        mMachineTable->mRows.front().mColor = mHeaderColor;
    }
    UpdateMachineCounterTableColor();
    return mMachineTable.get();
}

// With four rows the colours run header, odd, even, odd.
void NCounters::ColourZebra(NCounterTable& table) const
{
    for (size_t i = 0; i < table.mRows.size(); ++i) {
        table.mRows[i].mColor = i == 0 ? mHeaderColor : i % 2 == 1 ? mOddRowColor : mEvenRowColor;
    }
}

// Every material counter gets a row here, and the observers are registered only after all rows are
// filled.
NCounterTable* NCounters::GetMaterialCounterTable()
{
    std::printf("NCounters::GetMaterialCounterTable\n");
    ForgetMaterialTable();
    mMaterialTable = std::make_unique<NCounterTable>();
    NCounterTable& table = *mMaterialTable;
    for (unsigned column = 0; column < 6; ++column) {
        table.SetColumSize(column, SIXTH);
    }
    NCounterTableRow* header = table.AddRow();
    for (const char* key : {"NAME", "FULL_COUNT", "RECUT_COUNT", "STOP_COUNT", "AVG_TIME", "RESET"}) {
        header->mCells.emplace_back(NCounterCell::HEADER, GetTranslatedText(key).ToString(), nullptr);
    }
    for (const auto& counter : mMaterialCounters.GetCounters()) {
        NCounterTableRow* row = table.AddRow();
        row->mCells.emplace_back(NCounterCell::TEXT, counter->mName.GetValue(), counter.get());
        row->mCells.emplace_back(NCounterCell::INT_VALUE, &counter->mFullCount, false, counter.get());
        row->mCells.emplace_back(NCounterCell::INT_VALUE, &counter->mRecutCount, false, counter.get());
        row->mCells.emplace_back(NCounterCell::INT_VALUE, &counter->mStopCount, false, counter.get());
        row->mCells.emplace_back(NCounterCell::DOUBLE_VALUE, &counter->mAvgTime, false, counter.get());
        row->mCells.emplace_back(NCounterCell::RESET_BUTTON, &counter->mReset, false, nullptr);
    }
    for (const auto& counter : mMaterialCounters.GetCounters()) {
        counter->AddObserver(this);
    }
    ColourZebra(table);
    return mMaterialTable.get();
}

NCounterTable* NCounters::GetTraceCounterTable()
{
    std::printf("NCounters::GetTraceCounterTable\n");
    ForgetTraceTable();
    mTraceTable = std::make_unique<NCounterTable>();
    NCounterTable& table = *mTraceTable;
    for (unsigned column = 0; column < 3; ++column) {
        table.SetColumSize(column, THIRD);
    }
    NCounterTableRow* header = table.AddRow();
    for (const char* key : {"NAME", "COUNT", "RESET"}) {
        header->mCells.emplace_back(NCounterCell::HEADER, GetTranslatedText(key).ToString(), nullptr);
    }
    for (const auto& counter : mTraceCounters.GetCounters()) {
        NCounterTableRow* row = table.AddRow();
        row->mCells.emplace_back(NCounterCell::TEXT, counter->mName.GetValue(), counter.get());
        row->mCells.emplace_back(NCounterCell::INT_VALUE, &counter->mCount, false, counter.get());
        // Bound to the reset switch and not to the count: a 0 set there makes NGenericCounter
        // clear its count and put the switch back to 1.
        row->mCells.emplace_back(NCounterCell::RESET_BUTTON, &counter->mReset, false, nullptr);
    }
    for (const auto& counter : mTraceCounters.GetCounters()) {
        counter->mCount.AddObserver(this);
    }
    return mTraceTable.get();
}

// Type 5 finds "Metal-Wrap Frames". Type 0 gives null, because 0 marks the entries that count
// blanks and the first test passes over them.
NGenericCounter* NCounters::GetFrameCounter(int frameType) const
{
    for (const TraceCounterKind& kind : TRACE_COUNTERS) {
        if (kind.frameType != 0 && kind.frameType == frameType) {
            return mTraceCounters.GetCounter(kind.name);
        }
    }
    return nullptr;
}

// The same search over the blank types: 2 finds "Patterns", while 0 and 3 give null.
NGenericCounter* NCounters::GetBlankCounter(int blankType) const
{
    for (const TraceCounterKind& kind : TRACE_COUNTERS) {
        if (kind.blankType != 0 && kind.blankType == blankType) {
            return mTraceCounters.GetCounter(kind.name);
        }
    }
    return nullptr;
}

// Needs a material library; the constructor calls it only when there is one.
void NCounters::AddLibraryMaterials()
{
    NUIListParam materials;
    mMaterialLibrary->UpdateMaterialList(&materials);
    // The first item, "?", cannot be chosen and is no material.
    for (int i = 0; i < materials.GetItemCount(); ++i) {
        const auto item = materials.GetListItem(i);
        if (item->mSelectable) {
            // The returned counter is dropped: the call is made for its effect on the list.
            mMaterialCounters.GetMaterialCounter(item->GetLabel());
        }
    }
}

// The conversion to the base class needs the full NToolStore type, which the header only declares.
// A null store stays null.
NObservable* NCounters::ToolStoreObservable() const
{
    return mToolStore;
}
