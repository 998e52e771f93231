/*
 * Keeps one count with a reset switch that rests at 1: a 0 written to the switch reaches
 * UpdateObserver, which clears the count.
 */
#include "machine/NGenericCounter.h"

#include "machine/NGenericCounter_Language.h"
#include "tracer/TracerText.h"

NGenericCounter::NGenericCounter(const std::string& name) : NWLanguage(TracerText::ClassOf<NGenericCounter_Language>())
{
    mName.Init(name, "Name");
    mCount.Init(0, 0, 2147483647, CountName(name));
    mReset.Init(1, 0, 1, "Reset");
    mReset.AddObserver(this);
}

NGenericCounter::~NGenericCounter()
{
    mReset.RemoveObserver(this);
}

std::string NGenericCounter::CountName(const std::string& name)
{
    std::string count = name;
    for (char& c : count) {
        if (c == ' ') {
            c = '_';
        }
    }
    return count + "Count";
}

void NGenericCounter::Increment()
{
    mCount.SetValue(mCount.GetValue() + 1);
}

void NGenericCounter::UpdateObserver(NObservable* source, void* /*hint*/)
{
    if (source != &mReset || mReset.GetValue() != 0) {
        return;
    }
    mCount.SetValue(0);
    // Back at rest, so that the next 0 is a change again. A notice caused by this line ends at the
    // test above.
    mReset.SetValue(1);
}
