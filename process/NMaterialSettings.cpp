/*
 * Gives a settings block its parameter group and a shared way to set up parameters. A derived
 * block's constructor calls these static helpers on its own members and then adds the members to
 * the group itself; the helpers never touch the group. A null label means that the caller gives
 * none.
 */
#include "process/NMaterialSettings.h"

#include "utils/NAngle.h"

NMaterialSettings::NMaterialSettings(std::string name) : mGroup(std::move(name))
{
}

void NMaterialSettings::InitDouble(NUIDoubleParam& param, double defaultValue, double min, double max,
                                   const char* name, int unit, const char* label, unsigned precision)
{
    param.Init(defaultValue, min, max, name);
    param.SetUnit(unit);
    param.SetPrecision(precision);
    if (label != nullptr) {
        param.SetUILabel(label);
    }
}

void NMaterialSettings::InitInt(NUIIntParam& param, int defaultValue, int min, int max, const char* name,
                                const char* label)
{
    param.Init(defaultValue, min, max, name);
    if (label != nullptr) {
        param.SetUILabel(label);
    }
}

void NMaterialSettings::InitAngle(NUIAngleParam& param, double defaultRadians, double minRadians, double maxRadians,
                                  const char* name, const char* label)
{
    param.InitAngle(NAngle(defaultRadians), NAngle(minRadians), NAngle(maxRadians), name);
    param.SetUnit(UNIT_DEGREE);
    // A null label becomes an empty one here, where the other helpers would leave the label alone.
    param.SetUILabel(label != nullptr ? label : "");
}

void NMaterialSettings::InitList(NUIListParam& param, const char* name, std::initializer_list<Choice> items,
                                 int defaultId, const char* label)
{
    param.mName = name;
    for (const Choice& item : items) {
        param.AddItem(item.mLabel, "", item.mId, item.mValid, nullptr);
    }
    // Selected last, since the id must match an item already added.
    param.GoToID(defaultId);
    if (label != nullptr) {
        param.SetUILabel(label);
    }
}
