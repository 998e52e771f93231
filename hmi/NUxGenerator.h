#pragma once

#include "DataEntry_types.h"
#include "hmi/NUxAngle.h"
#include "hmi/NUxBool.h"
#include "hmi/NUxCommand.h"
#include "hmi/NUxDouble.h"
#include "hmi/NUxImage.h"
#include "hmi/NUxInteger.h"
#include "hmi/NUxList.h"
#include "hmi/NUxString.h"

#include <string>
#include <vector>

class NBoolParam;
class NDoubleParam;
class NIntParam;
class NListParam;
class NParam;
class NStringParam;
class NUIButtonParam;

// Turns parameters into widget records. Each conversion binds one wrapper that
// stays alive, bound and observing its parameter, for the rest of the program, and
// returns a copy whose record the caller puts into its page. A converted parameter
// must therefore live as long as the process. Whoever converts says whether the
// page offers the value to the operator (and from which level) or only shows it.
class NUxGenerator {
public:
    NUxGenerator() = delete;

    static NUxBool ConvertBool(NBoolParam* param, std::string prefix, NUxInput input);
    static NUxInteger ConvertInteger(NIntParam* param, std::string prefix, NUxInput input);
    static NUxDouble ConvertDouble(NDoubleParam* param, std::string prefix, NUxInput input);
    static NUxString ConvertString(NStringParam* param, std::string prefix, NUxInput input);
    static NUxList ConvertList(NListParam* param, std::string prefix, NUxInput input);
    static NUxImage ConvertImage(NStringParam* param, std::string prefix);
    // pageCommand: the page's command string wrapper, or null for the button's own URI.
    static NUxCommand ConvertCommand(NUIButtonParam* button, std::string prefix, NUxString* pageCommand);
    // By the type code; a code above 12 gives a widget with nothing set. A button is
    // always an input, guarded by its own state and level.
    static UxWidget ConvertParamToWidget(NParam* param, std::string prefix, NUxInput input);

    // How many wrappers each registry keeps, in the order bool, int, double,
    // string, list, image, command, angle.
    static std::vector<size_t> CountCreated();
};
