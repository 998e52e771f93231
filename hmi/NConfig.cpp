/*
 * Holds eight parameters that start from built-in defaults, can be registered with the setup
 * system and filled from its file, and are read through getters. The size, ratio and scale getters
 * check their limits again at every read, while the flags and the machine type pass through as
 * stored. Registration is optional, and only a registered object withdraws itself on destruction.
 */
#include "hmi/NConfig.h"

#include "machine/NSetupWithdrawal.h"
#include "params/NListParam.h"
#include "params/NSetupSystem.h"

#include <cfloat>
#include <climits>

namespace {

constexpr int DEFAULT_IMAGE_SIZE = 500;
constexpr double DEFAULT_RATIO = 6.725;
constexpr int DEFAULT_MACHINE_TYPE = 3;
constexpr int DEFAULT_DRAWING_SCALE = 4;

// The value when it lies within [low, high], else the fallback: a value that the
// parameter's own limits let through still has to fit the picture code.
template <typename Param, typename T>
T Within(const Param& param, T low, T high, T fallback)
{
    // Read once, so the value tested is the value returned. Nothing is clamped: a width of 5000
    // gives 500, not the limit 1000. A NaN ratio fails both comparisons and also gives the
    // fallback.
    const T value = param.GetValue();
    return value >= low && value <= high ? value : fallback;
}

} // namespace

NConfig::NConfig()
{
    TransparencyEnabled.Init(false, "TransparencyEnabled");
    ImageWidth.Init(DEFAULT_IMAGE_SIZE, MIN_IMAGE_SIZE, MAX_IMAGE_SIZE, "ImageWidth");
    ImageHeight.Init(DEFAULT_IMAGE_SIZE, MIN_IMAGE_SIZE, MAX_IMAGE_SIZE, "ImageHeight");
    XRatio.Init(DEFAULT_RATIO, MIN_RATIO, MAX_RATIO, "XRatio");
    YRatio.Init(DEFAULT_RATIO, MIN_RATIO, MAX_RATIO, "YRatio");
    MachineType.Init(DEFAULT_MACHINE_TYPE, 0, INT_MAX, "MachineType");
    DrawingScale.Init(DEFAULT_DRAWING_SCALE, MIN_DRAWING_SCALE, MAX_DRAWING_SCALE, "DrawingScale");
    BlockGeoemtric.Init(false, "BlockGeoemtric");
}

NConfig::~NConfig()
{
    // An unregistered copy has nothing to withdraw. The parameters and mAddress still exist here,
    // since members are destroyed after this body.
    if (mRegistered) {
        WithdrawFromSetup(mAddress);
    }
}

void NConfig::RegisterAndLoad()
{
    if (mRegistered) {
        return;
    }
    for (NParam* param : std::initializer_list<NParam*>{&TransparencyEnabled, &ImageWidth, &ImageHeight, &XRatio,
                                                       &YRatio, &MachineType, &DrawingScale, &BlockGeoemtric}) {
        NSetupSystem::Add(&mAddress, param);
    }
    // Set before loading, so the destructor withdraws the parameters even if Load throws.
    mRegistered = true;
    NSetupSystem::Load(&mAddress);
}

void NConfig::CopyValuesFrom(const NConfig& other)
{
    // Stored values are copied without the getters' limit check; the getters of this object apply
    // it when read.
    TransparencyEnabled.SetValue(other.TransparencyEnabled.GetValue());
    ImageWidth.SetValue(other.ImageWidth.GetValue());
    ImageHeight.SetValue(other.ImageHeight.GetValue());
    XRatio.SetValue(other.XRatio.GetValue());
    YRatio.SetValue(other.YRatio.GetValue());
    MachineType.SetValue(other.MachineType.GetValue());
    DrawingScale.SetValue(other.DrawingScale.GetValue());
    BlockGeoemtric.SetValue(other.BlockGeoemtric.GetValue());
}

bool NConfig::IsPatientView() const
{
    // The order matters: the pointer is tested before use, and the id counts only when the list
    // has items.
    return mViewType != nullptr && mViewType->GetItemCount() > 0 && mViewType->GetId() == VIEW_PATIENT;
}

bool NConfig::IsTransparent() const
{
    return TransparencyEnabled.GetValue();
}

int NConfig::GetImageColumns() const
{
    return Within(ImageWidth, MIN_IMAGE_SIZE, MAX_IMAGE_SIZE, DEFAULT_IMAGE_SIZE);
}

int NConfig::GetImageRows() const
{
    return Within(ImageHeight, MIN_IMAGE_SIZE, MAX_IMAGE_SIZE, DEFAULT_IMAGE_SIZE);
}

double NConfig::GetXRatio() const
{
    return Within(XRatio, MIN_RATIO, MAX_RATIO, DEFAULT_RATIO);
}

double NConfig::GetYRatio() const
{
    return Within(YRatio, MIN_RATIO, MAX_RATIO, DEFAULT_RATIO);
}

int NConfig::GetMachineType() const
{
    return MachineType.GetValue();
}

int NConfig::GetDrawingScale() const
{
    return Within(DrawingScale, MIN_DRAWING_SCALE, MAX_DRAWING_SCALE, DEFAULT_DRAWING_SCALE);
}

bool NConfig::IsBlockGeometric() const
{
    return BlockGeoemtric.GetValue();
}
