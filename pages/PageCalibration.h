#pragma once

#include "Pages_types.h"
#include "utils/NWLanguage.h"

// The menu of the five calibration runs. Each button writes its action key into the
// global command value; the cycle interface raises the matching request flag and
// starts the calibration through the cycle. The page itself holds no state.
class PageCalibration : public UxPage, public NUtils::NWLanguage {
public:
    static constexpr const char* ID = "calibration";
    static constexpr const char* COMMAND_URI = "amqp://system_Command_Value";
    static constexpr const char* ICON = "file://icons/manual.svg";

    PageCalibration();
    ~PageCalibration() override;

    void CreatePage();
};
