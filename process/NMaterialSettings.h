#pragma once

#include "params/NParamGroup.h"
#include "params/NUIAngleParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIListParam.h"

#include <initializer_list>
#include <string>

// One block of machining settings: a named parameter group of range-checked UI
// parameters, possibly holding further blocks. The group is a member, not a base: a
// block hands out its group where one is needed. Blocks only hold data.
class NMaterialSettings {
public:
    // The display units of the blocks' parameters.
    enum UNIT {
        UNIT_NONE = 0,
        UNIT_MM = 1,
        UNIT_DEGREE = 2,
        UNIT_LBS = 6,
        UNIT_PERCENT = 7,
        UNIT_KRPM = 8,
        UNIT_MM_PER_S = 9,
        UNIT_M_PER_MIN = 10,
    };

    explicit NMaterialSettings(std::string name);
    NMaterialSettings(const NMaterialSettings&) = delete;
    NMaterialSettings& operator=(const NMaterialSettings&) = delete;
    virtual ~NMaterialSettings() = default;

    // The name in paths and files; the group's label stays as built.
    void SetGroupName(std::string name) { mGroup.Rename(std::move(name)); }
    NUtils::NParamGroup& GetGroup() { return mGroup; }
    const NUtils::NParamGroup& GetGroup() const { return mGroup; }

    NUtils::NParamGroup mGroup;

    struct Choice {
        const char* mLabel;
        int mId;
        bool mValid;
    };

    // The one way every block declares a parameter: limits, name, then the attributes
    // that differ from a fresh UI parameter.
    static void InitDouble(NUIDoubleParam& param, double defaultValue, double min, double max, const char* name,
                           int unit, const char* label = nullptr, unsigned precision = 2);
    static void InitInt(NUIIntParam& param, int defaultValue, int min, int max, const char* name,
                        const char* label = nullptr);
    // Limits in radians; the label replaces the name that an angle takes as its label.
    static void InitAngle(NUIAngleParam& param, double defaultRadians, double minRadians, double maxRadians,
                          const char* name, const char* label);
    // Items in order, then the default id.
    static void InitList(NUIListParam& param, const char* name, std::initializer_list<Choice> items, int defaultId,
                         const char* label = nullptr);
};
