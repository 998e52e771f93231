/*
 * Mirrors a list parameter into a selection record and keeps it current. Construction observes the
 * parameter, fills the record and registers the value URI with the input broker; later
 * notifications compare the fields with the parameter and send the differences. Item wrappers are
 * appended as the list grows and dropped when it is cleared. The record and the wrappers share one
 * mutex, since notifications may come from other threads.
 */
#include "hmi/NUxList.h"

#include "hmi/NUxField.h"
#include "params/NListParam.h"
#include "params/NUIParam.h"

#include <cstdio>

NUxList::NUxList(NListParam* param, std::string prefix, NUxInput input) : mParam(param), mInput(input)
{
    if (mParam == nullptr) {
        return;
    }
    // Observed before the record is filled, so that a change made during Initialize still
    // notifies; the notification then waits for the lock.
    mParam->AddObserver(this);
    mRegistered = true;
    Initialize(NUxField::WidgetId(prefix, *mParam));
}

// Record() takes the other's lock while copying. mRegistered stays false, so the copy's destructor
// unregisters nothing.
NUxList::NUxList(const NUxList& other) : UxDataSelection(other.Record()), NObserver(), mParam(other.mParam), mInput(other.mInput)
{
}

NUxList::~NUxList()
{
    if (!mRegistered) {
        return;
    }
    // First: a setter of the choice still running may notify this wrapper.
    if (!mValueUri.empty()) {
        NUxField::UnwatchValue(mValueUri, mParam);
    }
    mParam->RemoveObserver(this);
    NUxField::UnwatchUserLevel(this);
}

UxDataSelection NUxList::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    // Slices off the wrapper: only the wire record is copied, complete before the lock goes.
    return *this;
}

size_t NUxList::CountItemWrappers() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mItemWrappers.size();
}

std::string NUxList::ShownValue(const NParam& param)
{
    return NUxField::Text(static_cast<const NListParam&>(param).GetId());
}

void NUxList::Initialize(std::string w)
{
    if (mParam == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    mWidgetId = w;
    const NListParam& p = *mParam;
    const bool isUi = p.GetType() == NParam::UI_LIST_PARAM;
    // Any other type keeps the default record, and with mValueUri empty the destructor has no
    // value watch to drop.
    if (!isUi && p.GetType() != NParam::LIST_PARAM) {
        return;
    }
    const NUIParam* ui = isUi ? NUIParam::FromParam(mParam) : nullptr;
    if (ui != nullptr) {
        __set_label(NUxField::String(ui->GetUILabel(), w + NUxField::UI_LABEL));
    }
    __set_currentUID(NUxField::Integer(p.GetId(), w + NUxField::VALUE));
    mValueUri = w + NUxField::VALUE;
    NUxField::WatchValue(mValueUri, mParam, &ShownValue, mInput);
    if (ui != nullptr) {
        __set_readonly(NUxField::Bool(false));
        __set_disable(NUxField::Bool(NUxField::IsDisabled(*ui), w + NUxField::DISABLE));
    }
    // The default id, as every update sends it.
    __set_defaultUID(NUxField::Integer(p.mDefaultId, w + NUxField::DEFAULT_VALUE));
    if (ui != nullptr) {
        __set_visible(NUxField::Bool(ui->IsVisible(), w + NUxField::VISIBLE));
        NUxField::WatchUserLevel(this, *ui);
    }
    WrapNewItems();
}

// Expects mLock to be held. It starts at the number of wrappers: with 3 wrappers and 5 items it
// adds positions 3 and 4 and leaves the rest alone.
void NUxList::WrapNewItems()
{
    for (int n = static_cast<int>(mItemWrappers.size()); n < mParam->GetItemCount(); ++n) {
        const auto item = mParam->GetListItem(n);
        // Stops at a gap, so that wrapper index and list position stay equal; a later call tries
        // again from there.
        if (item == nullptr) {
            break;
        }
        mItemWrappers.push_back(std::make_unique<NUxListItem>(item, n, mWidgetId));
        items.push_back(mItemWrappers.back()->Record());
        if (item->GetLabel() == "Rimless") {
            std::printf("Rimelss has index of %d and a ID of %d\n", n, item->mId.load());
        }
    }
    __set_items(items);
}

void NUxList::UpdateObserver(NObservable* source, void* hint)
{
    if (mParam == nullptr || source == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    if (source == mParam && NListParam::ChangeTypeOf(hint) == NListParam::LIST_CLEARED) {
        // The list has let go of its items: the wrappers read and observe them no more.
        for (const auto& wrapper : mItemWrappers) {
            wrapper->Detach();
        }
        // Emptied before WrapNewItems runs below, which then starts again at position 0 with
        // whatever the list holds by now.
        mItemWrappers.clear();
        items.clear();
    }
    const NListParam& p = *mParam;
    const bool isUi = p.GetType() == NParam::UI_LIST_PARAM;
    if (!isUi && p.GetType() != NParam::LIST_PARAM) {
        return;
    }
    const NUIParam* ui = isUi ? NUIParam::FromParam(mParam) : nullptr;
    if (ui != nullptr) {
        NUxField::CreateUpdateIfNeeded(&label, ui->GetUILabel());
    }
    NUxField::CreateUpdateIfNeeded(&currentUID, p.GetId());
    if (ui != nullptr) {
        NUxField::CreateUpdateIfNeeded(&disable, NUxField::IsDisabled(*ui));
    }
    NUxField::CreateUpdateIfNeeded(&defaultUID, p.mDefaultId);
    if (ui != nullptr) {
        NUxField::CreateUpdateIfNeeded(&visible, ui->IsVisible());
    }
    if (source == mParam) {
        WrapNewItems();
    }
    // The lock order is list, then item wrapper: a wrapper must not reach for its list while
    // holding its own lock.
    for (const auto& wrapper : mItemWrappers) {
        wrapper->Refresh();
    }
}
