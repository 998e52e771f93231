#include "job/NParamCopy.h"

#include "params/NUIAngleParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIListParam.h"

namespace NJob {

namespace {

// The assignments raise the set flag and may leave the empty flag; the copy takes both
// from the source.
void CopyFlags(NParam& to, const NParam& from)
{
    bool set = false;
    bool empty = false;
    {
        const auto hold = from.LockState();
        set = from.mSet;
        empty = from.mEmpty;
    }
    const auto hold = to.LockState();
    to.mSet = set;
    to.mEmpty = empty;
}

void CopyListAttributes(NUIListParam& to, const NUIListParam& from)
{
    to.SetUILabel(from.GetUILabel());
    to.SetEnabled(from.IsEnabled());
    to.SetUnit(from.GetUnit());
    to.SetPrecision(from.GetPrecision());
}

// The value classes' assignments copy value, limits, default and validity (and the UI
// attributes of a UI parameter); the rest follows here.
template <typename Param>
void Assign(Param& to, const Param& from)
{
    to = from;
    CopyFlags(to, from);
}

} // namespace

void NParamCopy::Whole(NUIDoubleParam& to, const NUIDoubleParam& from)
{
    Assign(to, from);
}

void NParamCopy::Whole(NUIAngleParam& to, const NUIAngleParam& from)
{
    Assign(to, from);
}

void NParamCopy::Whole(NUIIntParam& to, const NUIIntParam& from)
{
    Assign(to, from);
}

void NParamCopy::Whole(NUIBoolParam& to, const NUIBoolParam& from)
{
    to.mDefault = from.mDefault;
    Assign(to, from);
}

void NParamCopy::Whole(NUIListParam& to, const NUIListParam& from)
{
    Assign(to, from);
    to.mDefaultId = from.mDefaultId;
    CopyListAttributes(to, from);
}

void NParamCopy::Whole(NDoubleParam& to, const NDoubleParam& from)
{
    Assign(to, from);
}

void NParamCopy::Whole(NIntParam& to, const NIntParam& from)
{
    Assign(to, from);
}

void NParamCopy::Whole(NBoolParam& to, const NBoolParam& from)
{
    to.mDefault = from.mDefault;
    Assign(to, from);
}

void NParamCopy::Whole(NListParam& to, const NListParam& from)
{
    Assign(to, from);
    to.mDefaultId = from.mDefaultId;
}

} // namespace NJob
