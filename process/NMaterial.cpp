/*
 * Sets up the parameters of one material with their ranges and file names and hangs them into its
 * group. The three lens-type blocks go one level deeper, under "LensType".
 */
#include "process/NMaterial.h"

#include "process/NMaterialSettings.h"

NMaterial::NMaterial(const std::string& name, unsigned index)
{
    using M = NMaterialSettings;
    // Tells this group from the other "Material" groups of the file, which share its name.
    mGroup.mNumber = static_cast<int>(index);
    mName.Init(name, "name");
    mName.SetUILabel("Name");
    // Starts as the material's own name, which makes it a default material until the library sets
    // the name read from the file.
    mDefaultName.Init(name, "Default_Name");
    M::InitInt(mDcsLmattype, 0, 0, 32767, "dcs_lmattype", "LMATTYPE");
    // The DCS material type is the machines' key for the material: shown, not edited.
    mDcsLmattype.SetEnabled(false);
    mActivatePolish.Init(false, "activatePolish");
    mActivatePolish.SetUILabel("Active Polish");
    mActivateBackSafetyBevel.Init(false, "activateBackSafetyBevel");
    mActivateBackSafetyBevel.SetUILabel("Back SB ");
    mActivateFrontSafetyBevel.Init(false, "activateFrontSafetyBevel");
    mActivateFrontSafetyBevel.SetUILabel("Front SB");
    // Hidden from the user but still added to the group below with the other values.
    mActivateFrontSafetyBevel.SetVisible(false);
    M::InitDouble(mRoughTriggerThick, 0, 0, 30, "roughTriggerThick", M::UNIT_MM, "Rough Trigger Thick");
    M::InitDouble(mPolishTriggerThick, 0, 0, 30, "polishTriggerThick", M::UNIT_MM, "Polish Trigger Thick");

    mLensType.Add(&mRegular);
    mLensType.Add(&mAR);
    mLensType.Add(&mThick);

    mGroup.Add(&mName);
    mGroup.Add(&mDefaultName);
    mGroup.Add(&mDcsLmattype);
    mGroup.Add(&mActivatePolish);
    mGroup.Add(&mActivateBackSafetyBevel);
    mGroup.Add(&mActivateFrontSafetyBevel);
    mGroup.Add(&mRoughTriggerThick);
    mGroup.Add(&mPolishTriggerThick);
    mGroup.Add(&mLensType);
}
