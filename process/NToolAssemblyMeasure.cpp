/*
 * Computes a measure from one or two linked tool dimensions and writes an edited measure back into
 * the first of them. The type text decides how many links the constructor makes and which formula
 * UpdateMeasure and WriteBack apply. The measure observes its label, its value and its links, and
 * UpdateObserver sends each change the right way: link to value, or value to link.
 */
#include "process/NToolAssemblyMeasure.h"

#include "params/NParam.h"

#include <cstdlib>

namespace {

const char* const ABS = "Abs";
const char* const DIFF_A_B = "Diff(A-B)";
const char* const DIFF_B_A = "Diff(B-A)";
const char* const EQU = "Equ";

} // namespace

NToolAssemblyMeasure::NToolAssemblyMeasure(std::string type, unsigned index)
{
    mGroup.mNumber = static_cast<int>(index);
    mLabel.Init("", "label");
    mType.Init(type, "type");
    // Hidden until the label gets a text, see UpdateObserver.
    mValue.SetVisible(false);
    mGroup.Add(&mLabel);
    mGroup.Add(&mType);
    mLabel.AddObserver(this);
    mValue.AddObserver(this);
    // A type that matches none of the four gets no links, and its value is never computed.
    if (type == ABS) {
        CreateToolDimenstionData("DataLink");
    } else if (type == DIFF_A_B || type == DIFF_B_A || type == EQU) {
        CreateToolDimenstionData("DataLink_A");
        CreateToolDimenstionData("DataLink_B");
    }
}

NToolAssemblyMeasure::~NToolAssemblyMeasure()
{
    mLabel.RemoveObserver(this);
    mValue.RemoveObserver(this);
    // Each link is detached from this observer before the links are destroyed.
    for (const auto& link : mLinks) {
        link->RemoveObserver(this);
    }
    mLinks.clear();
}

NToolAssemblyMeasureLink* NToolAssemblyMeasure::CreateToolDimenstionData(std::string name)
{
    mLinks.push_back(std::make_unique<NToolAssemblyMeasureLink>(name));
    NToolAssemblyMeasureLink* link = mLinks.back().get();
    mGroup.Add(&link->mGroup);
    link->AddObserver(this);
    // For a type with two links the first call finds only one and changes nothing; the formula
    // first runs with the second.
    UpdateMeasure();
    return link;
}

void NToolAssemblyMeasure::RefreshAbsDefault()
{
    const NParam* target = mLinks[0]->GetTarget();
    // The default arrives as text; strtod gives 0 when it does not start with a number.
    mValue.mDefault = target != nullptr ? std::strtod(target->GetDefaultToString().c_str(), nullptr) : 0.0;
}

void NToolAssemblyMeasure::UpdateMeasure()
{
    const std::string type = mType.GetValue();
    if (type == ABS && mLinks.size() == 1) {
        mValue.SetValue(LinkValue(0), false, nullptr, true, true);
        RefreshAbsDefault();
    } else if (mLinks.size() == 2 && type == DIFF_A_B) {
        mValue.SetValue(LinkValue(0) - LinkValue(1), false, nullptr, true, true);
    } else if (mLinks.size() == 2 && type == DIFF_B_A) {
        mValue.SetValue(LinkValue(1) - LinkValue(0), false, nullptr, true, true);
    } else if (mLinks.size() == 2 && type == EQU) {
        mValue.SetValue(0, false, nullptr, true, true);
        // The second dimension drives the first, and the measure itself reads 0. WriteBack has no
        // branch for this type, so an edited value reaches no dimension.
        mLinks[0]->SetValue(LinkValue(1));
    }
}

// The edited value goes into the first dimension; its change comes back through the
// link and recomputes the same value, which ends the exchange.
void NToolAssemblyMeasure::WriteBack()
{
    const std::string type = mType.GetValue();
    const double value = mValue.GetValue();
    if (type == ABS && mLinks.size() == 1) {
        mLinks[0]->SetValue(value);
        RefreshAbsDefault();
    } else if (mLinks.size() == 2 && type == DIFF_A_B) {
        // With A = 12 and B = 5 the measure reads 7; editing it to 9 sets A to 9 + 5 = 14, and B
        // stays.
        mLinks[0]->SetValue(value + LinkValue(1));
    } else if (mLinks.size() == 2 && type == DIFF_B_A) {
        // With A = 12 and B = 5 the measure reads -7; editing it to -9 sets A to 5 + 9 = 14.
        mLinks[0]->SetValue(LinkValue(1) - value);
    }
}

void NToolAssemblyMeasure::UpdateObserver(NObservable* source, void* /*hint*/)
{
    if (source == &mLabel) {
        mValue.mName = mLabel.GetValue();
        // An empty label does not hide the value again once it has been shown.
        if (!mValue.mName.empty()) {
            mValue.SetVisible(true);
        }
        return;
    }
    // Whatever is neither label nor value is a link, as the constructor registers with nothing
    // else.
    if (source != &mValue) {
        UpdateMeasure();
        return;
    }
    WriteBack();
}
