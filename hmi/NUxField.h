#pragma once

#include "BaseTypes_types.h"
#include "hmi/NUxInput.h"

#include <string>

class NParam;
class NObserver;
class NUIParam;

// What every widget wrapper shares: the value-URI scheme, the texts values travel
// as, the compare-before-send step and the disable rule with the user level.
class NUxField {
public:
    // Field suffixes, exactly as the UX server knows them.
    static constexpr const char* UI_LABEL = "UILabel";
    static constexpr const char* VALUE = "Value";
    static constexpr const char* DISABLE = "Disable";
    static constexpr const char* DEFAULT_VALUE = "DefaultValue";
    static constexpr const char* VISIBLE = "Visible";
    static constexpr const char* MIN_VALUE = "MinValue";
    static constexpr const char* MAX_VALUE = "MaxValue";
    static constexpr const char* UNIT = "Unit";
    static constexpr const char* DEFAULT_POS_ENTRY = "DefaultPosEntry";
    static constexpr const char* IMAGE_STRING = "ImageString";
    static constexpr const char* ACTION_VALUE = "ActionValue";
    static constexpr const char* INDEX = "Index";

    // prefix + "_" + name + "_": the name unchanged, "(none)" for an unnamed one.
    static std::string WidgetId(const std::string& prefix, const NParam& param);
    // "Item_" + n + "_Label" and "Item_" + n + "_Visible".
    static std::string ItemLabelSuffix(int n);
    static std::string ItemVisibleSuffix(int n);

    // The texts values travel as: "true"/"false", decimal, "%f", the text itself.
    static std::string Text(bool value);
    static std::string Text(int value);
    static std::string Text(double value);
    static std::string Text(const std::string& value) { return value; }

    // Fresh value records with their value and URI (an empty URI stays unset).
    static UxBool Bool(bool value, const std::string& uri = "");
    static UxInteger Integer(int value, const std::string& uri = "");
    static UxDouble Double(double value, const std::string& uri = "");
    static UxString String(const std::string& value, const std::string& uri = "");

    // Stores v in the field and, when it differs from what the field held and the
    // field has a URI, hands (URI, text of v) to the output broker.
    static void CreateUpdateIfNeeded(UxBool* field, bool value);
    static void CreateUpdateIfNeeded(UxInteger* field, int value);
    static void CreateUpdateIfNeeded(UxDouble* field, double value);
    static void CreateUpdateIfNeeded(UxString* field, const std::string& value);

    // Disabled while the parameter is not enabled, or while it needs a user level
    // above the one in force.
    static bool IsDisabled(const NUIParam& ui);
    // The same rule for what a parameter said last: whether it is enabled, and the
    // level it needs.
    static bool IsDisabled(bool enabled, int requiredLevel);
    // Observes "UserLevel" when the parameter needs a level; true when it does.
    static bool WatchUserLevel(NObserver* observer, const NUIParam& ui);
    static void UnwatchUserLevel(NObserver* observer);

    // Registers the URI of the parameter's value with the input broker. An offered
    // value takes input into the parameter's value, guarded by the binding's level
    // and the parameter's enabled flag and required level; an output-only one takes
    // none. shown is what the widget shows of the parameter, sent back when an input
    // is refused.
    static void WatchValue(const std::string& uri, NParam* param, std::string (*shown)(const NParam&),
                           NUxInput input);
    // Takes that registration back as the binding leaves the parameter, once a setter
    // of the URI still running has returned.
    static void UnwatchValue(const std::string& uri, const NParam* param);
};
