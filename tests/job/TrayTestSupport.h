#pragma once

#include "job/NTray.h"
#include "tests/job/JobTestSupport.h"
#include "process/NLensToolSelection.h"

#include <string>
#include <vector>

namespace JobTest {

// The tray as the application sets it up at start-up: lens types, one tool selection
// per eye, emptied once.
class AppTray {
public:
    AppTray()
    {
        for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
            lens->DCSLType.AddItem("Single Vision", "", 1);
            lens->DCSLType.AddItem("Bifocal/Trifocal", "", 2);
            lens->DCSLType.AddItem("Progressive", "", 4);
            lens->DCSLType.GoToID(1);
        }
        tray.Frame.RightEye.SetToolSelection(&rightTools);
        tray.Frame.LeftEye.SetToolSelection(&leftTools);
        tray.ClearData(true);
    }

    NJob::NTray tray;
    NLensToolSelection rightTools{nullptr, &tray.RightLens.Material, &tray.Frame.RightEye.mEdgeStyle.Type};
    NLensToolSelection leftTools{nullptr, &tray.LeftLens.Material, &tray.Frame.LeftEye.mEdgeStyle.Type};
};

// The names of the group's parameters, in order.
inline std::vector<std::string> ParamNames(const NSetupGroup& group)
{
    std::vector<std::string> names;
    for (const NParam* param : group.mParams) {
        names.push_back(param->GetName());
    }
    return names;
}

} // namespace JobTest
