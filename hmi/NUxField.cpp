/*
 * Holds the helpers the widget wrappers build on. Make creates a field, and Update later stores a
 * changed value and publishes its text under the field's URI. The remaining functions decide when
 * a widget is disabled and connect parameters to the user level and the input broker. No lock is
 * taken here, so callers guard their own fields.
 */
#include "hmi/NUxField.h"

#include "hmi/HmiToParamBroker.h"
#include "hmi/ParamToHmiBroker.h"
#include "machine/NUserManagement.h"
#include "params/NParam.h"
#include "params/NUIParam.h"

#include <cstdio>

std::string NUxField::WidgetId(const std::string& prefix, const NParam& param)
{
    return prefix + "_" + param.GetName() + "_";
}

std::string NUxField::ItemLabelSuffix(int n)
{
    return "Item_" + std::to_string(n) + "_Label";
}

std::string NUxField::ItemVisibleSuffix(int n)
{
    return "Item_" + std::to_string(n) + "_Visible";
}

std::string NUxField::Text(bool value)
{
    return value ? "true" : "false";
}

std::string NUxField::Text(int value)
{
    return std::to_string(value);
}

std::string NUxField::Text(double value)
{
    // The longest finite double needs 309 digits, a sign, a point and six decimals, 317 characters
    // in all, so 512 is enough. 2.5 becomes "2.500000".
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

namespace {

template <class Record, class Value>
Record Make(const Value& value, const std::string& uri)
{
    Record record;
    record.__set_value(value);
    // Leaving the URI unset marks the field as local: Update still stores new values in it but
    // does not publish them.
    if (!uri.empty()) {
        record.__set_value_URI(uri);
    }
    return record;
}

template <class Record, class Value>
void Update(Record* field, const Value& value)
{
    // Compares the values, not their texts, so two doubles that differ only beyond the sixth
    // decimal are still sent, as the same text.
    if (field->value == value) {
        return;
    }
    // Stored before the URI and broker checks, so the record stays current even when nobody can be
    // told.
    field->__set_value(value);
    if (!field->__isset.value_URI || field->value_URI.empty()) {
        return;
    }
    // Without a broker the HMI is not up, or no longer: nobody would show the value.
    if (const auto broker = ParamToHmiBroker::GetInstance()) {
        broker->PublishEvent(field->value_URI, NUxField::Text(value));
    }
}

} // namespace

UxBool NUxField::Bool(bool value, const std::string& uri)
{
    return Make<UxBool>(value, uri);
}

UxInteger NUxField::Integer(int value, const std::string& uri)
{
    return Make<UxInteger>(static_cast<int32_t>(value), uri);
}

UxDouble NUxField::Double(double value, const std::string& uri)
{
    return Make<UxDouble>(value, uri);
}

UxString NUxField::String(const std::string& value, const std::string& uri)
{
    return Make<UxString>(value, uri);
}

void NUxField::CreateUpdateIfNeeded(UxBool* field, bool value)
{
    Update(field, value);
}

void NUxField::CreateUpdateIfNeeded(UxInteger* field, int value)
{
    Update(field, static_cast<int32_t>(value));
}

void NUxField::CreateUpdateIfNeeded(UxDouble* field, double value)
{
    Update(field, value);
}

void NUxField::CreateUpdateIfNeeded(UxString* field, const std::string& value)
{
    Update(field, value);
}

bool NUxField::IsDisabled(const NUIParam& ui)
{
    return IsDisabled(ui.IsEnabled(), ui.GetAccessLevel());
}

bool NUxField::IsDisabled(bool enabled, int requiredLevel)
{
    if (!enabled) {
        return true;
    }
    // Level 0 needs no user, so the user management is not asked. Otherwise a current level of 2
    // against a required 3 disables, and 3 against 3 does not.
    if (requiredLevel == 0) {
        return false;
    }
    const int current = NUserManagement::GetInstance()->GetCurrentLevel();
    return static_cast<unsigned>(current) < static_cast<unsigned>(requiredLevel);
}

bool NUxField::WatchUserLevel(NObserver* observer, const NUIParam& ui)
{
    // The result tells the caller whether an observer was registered and has to be removed later.
    if (ui.GetAccessLevel() == 0) {
        return false;
    }
    NUserManagement::GetInstance()->mUserLevel.AddObserver(observer);
    return true;
}

void NUxField::UnwatchUserLevel(NObserver* observer)
{
    // Asks for an existing instance rather than GetInstance; when there is none, there is no
    // observer list to leave.
    if (NUserManagement* users = NUserManagement::Existing()) {
        users->mUserLevel.RemoveObserver(observer);
    }
}

void NUxField::WatchValue(const std::string& uri, NParam* param, std::string (*shown)(const NParam&),
                          NUxInput input)
{
    // The lambda keeps the raw parameter pointer, so the parameter must outlive the registration,
    // which UnwatchValue ends.
    HmiToParamBroker::GetInstance()->WatchForEvent(uri, param, &NParam::StaticSetValueAsString, input, param,
                                                   [param, shown] { return shown(*param); });
}

void NUxField::UnwatchValue(const std::string& uri, const NParam* param)
{
    HmiToParamBroker::Unwatch(uri, param);
}
