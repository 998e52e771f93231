/*
 * Keeps one material's phases, whose settings groups AddPhase hangs into the material's own group
 * and which GetPhase finds by type name.
 */
#include "process/NProcessMaterial.h"

#include "process/NProcessMaterial_Language.h"
#include "utils/NWException.h"
#include "utils/NWStringID.h"
#include "utils/NWStringVar.h"

namespace {

const NUtils::NWClassID& MaterialClass()
{
    static const NUtils::NWClassID id("NTool", "NProcessMaterial");
    static const bool loaded = [] {
        NProcessMaterial_Language table;
        table.LoadText();
        return true;
    }();
    (void)loaded;
    return id;
}

} // namespace

NProcessMaterial::NProcessMaterial(const std::string& name) : NUtils::NWLanguage(MaterialClass())
{
    mName.Init(name, "name");
    // Starts as the material's own name, which makes it its own default.
    mDefaultName.Init(name, "Default_Name");
    mGroup.Add(&mName);
    mGroup.Add(&mDefaultName);
}

NProcessMaterial::~NProcessMaterial() = default;

NProcessPhase* NProcessMaterial::GetPhase(const std::string& phaseType) const
{
    for (const auto& phase : mPhases) {
        // Phases without settings are passed over; of equal types the first wins.
        if (phase->mSettings != nullptr && phase->mSettings->mName.GetValue() == phaseType) {
            return phase.get();
        }
    }
    throw NUtils::NWException(NUtils::NWStringID(&GetClassID(), "PHASE_NOT_FOUND"),
                              NUtils::NWStringVar("PHASE_NAME", phaseType));
}

void NProcessMaterial::AddPhase(std::unique_ptr<NProcessPhase> phase)
{
    mPhases.push_back(std::move(phase));
    // The phase must already have its settings, as they are dereferenced here; the material owns
    // the phase from the line above on.
    mGroup.Add(&mPhases.back()->mSettings->mGroup);
}
