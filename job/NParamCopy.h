#pragma once

class NBoolParam;
class NDoubleParam;
class NIntParam;
class NListParam;
class NUIAngleParam;
class NUIBoolParam;
class NUIDoubleParam;
class NUIIntParam;
class NUIListParam;

namespace NJob {

// A parameter copied whole, as the copies of drill features and eyes need it: value,
// default, limits, the set, empty and valid flags, and for a UI parameter its label,
// visibility, enabled state, unit and precision; lists with their items and current
// item. Every copy announces itself to the target's observers.
class NParamCopy {
public:
    static void Whole(NUIDoubleParam& to, const NUIDoubleParam& from);
    static void Whole(NUIAngleParam& to, const NUIAngleParam& from);
    static void Whole(NUIIntParam& to, const NUIIntParam& from);
    static void Whole(NUIBoolParam& to, const NUIBoolParam& from);
    static void Whole(NUIListParam& to, const NUIListParam& from);
    // Angles too: they are doubles in radians.
    static void Whole(NDoubleParam& to, const NDoubleParam& from);
    static void Whole(NIntParam& to, const NIntParam& from);
    static void Whole(NBoolParam& to, const NBoolParam& from);
    static void Whole(NListParam& to, const NListParam& from);
};

} // namespace NJob
