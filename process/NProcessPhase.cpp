/*
 * Turns a phase type name into a fresh settings block. A shared list holds one prototype per phase
 * class; CreateSettings compares names and lets the matching prototype create the new block, so
 * the prototypes stay in the list and are never handed to a phase. A new phase has no block:
 * mSettings is null until CreateSettings succeeds.
 */
#include "process/NProcessPhase.h"

#include "process/NAdvancedRoughMaterialSettings.h"
#include "process/NBackSafetyBevelMaterialSettings.h"
#include "process/NDrillMaterialSettings.h"
#include "process/NDryPolishMaterialSettings.h"
#include "process/NFinishMaterialSettings.h"
#include "process/NFrontSafetyBevelMaterialSettings.h"
#include "process/NGrooveMaterialSettings.h"
#include "process/NProcessPhase_Language.h"
#include "process/NRoughMaterialSettings.h"
#include "process/NShelfMaterialSettings.h"
#include "process/NWetPolishMaterialSettings.h"
#include "utils/NWException.h"
#include "utils/NWStringID.h"
#include "utils/NWStringVar.h"

namespace {

const NUtils::NWClassID& PhaseClass()
{
    // Static locals are initialised once, in this order, even when threads race, so the texts are
    // loaded before a caller gets the id.
    static const NUtils::NWClassID id("NTool", "NProcessPhase");
    static const bool loaded = [] {
        NProcessPhase_Language table;
        table.LoadText();
        return true;
    }();
    (void)loaded;
    return id;
}

// A new phase class needs an entry here, otherwise CreateSettings throws for its name. The order
// would matter only if two prototypes shared a name, as the first match wins.
std::vector<std::unique_ptr<NPhaseSettings>> BuildFactory()
{
    std::vector<std::unique_ptr<NPhaseSettings>> factory;
    factory.push_back(std::make_unique<NDrillMaterialSettings>());
    factory.push_back(std::make_unique<NFinishMaterialSettings>());
    factory.push_back(std::make_unique<NGrooveMaterialSettings>());
    factory.push_back(std::make_unique<NDryPolishMaterialSettings>());
    factory.push_back(std::make_unique<NWetPolishMaterialSettings>());
    factory.push_back(std::make_unique<NRoughMaterialSettings>());
    factory.push_back(std::make_unique<NFrontSafetyBevelMaterialSettings>());
    factory.push_back(std::make_unique<NBackSafetyBevelMaterialSettings>());
    factory.push_back(std::make_unique<NShelfMaterialSettings>());
    factory.push_back(std::make_unique<NAdvancedRoughMaterialSettings>());
    return factory;
}

} // namespace

NProcessPhase::NProcessPhase() : NUtils::NWLanguage(PhaseClass())
{
}

const std::vector<std::unique_ptr<NPhaseSettings>>& NProcessPhase::GetPhaseSettingsFactory()
{
    // Built once, whichever thread loads first; only read afterwards.
    static const std::vector<std::unique_ptr<NPhaseSettings>> factory = BuildFactory();
    return factory;
}

void NProcessPhase::CreateSettings(const std::string& phaseType)
{
    for (const auto& prototype : GetPhaseSettingsFactory()) {
        if (prototype->mName.GetValue() == phaseType) {
            // Destroys a block made earlier, so pointers into it end here. An unknown type throws
            // below and leaves the earlier block in place.
            mSettings = prototype->CreateNew();
            return;
        }
    }
    throw NUtils::NWException(NUtils::NWStringID(&GetClassID(), "PHASE_TYPE_DOESNT_EXIST"),
                              NUtils::NWStringVar("PHASE_TYPE_NAME", phaseType));
}
