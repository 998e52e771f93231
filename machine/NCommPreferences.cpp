/*
 * Connects the three port blocks to their sections of the settings file. The constructor only
 * groups the blocks; AddToSetupSystem registers their parameters with NSetupSystem and then loads
 * them, and the destructor withdraws the sections again. StoredParams is the one place that
 * decides which parameters are stored and in what order.
 */
#include "machine/NCommPreferences.h"

#include "machine/NCommPreferences_Language.h"
#include "machine/NSetupWithdrawal.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerText.h"

#include <vector>

void NCommPreferences_Language::DefineText()
{
    SetText("", "");
}

namespace {

// The stored parameters of one options block, in the order of its file section.
std::vector<NParam*> StoredParams(NDcsOptions& options, bool withConnection)
{
    std::vector<NParam*> params = {&options.mPortEnabled, &options.mDcsRoleType, &options.mStripLeadingZeros};
    // Ethernet yields 12 parameters with the connection fourth; a serial block yields 11 and goes
    // straight on to the address.
    if (withConnection) {
        params.push_back(&options.mConnection);
    }
    for (NParam* param : std::vector<NParam*>{&options.mIpAddress, &options.mPort, &options.mSimulationSerialPort,
                                              &options.mBaudRate, &options.mInitialization, &options.mTrcfmt,
                                              &options.mTrcNumPts, &options.mTrcAngle}) {
        params.push_back(param);
    }
    return params;
}

} // namespace

NCommPreferences::NCommPreferences()
    : NUtils::NParamGroup("root"), NUtils::NWLanguage(TracerText::ClassOf<NCommPreferences_Language>())
{
    mLabel = "Comm Preferences";
    Add(&mSerial);
    Add(&mEthernet);
    Add(&mUsbSerial);
}

NCommPreferences::~NCommPreferences()
{
    NSetupSystem::RemoveParamGroup(FILE_NAME);
    // Until AddToSetupSystem has run, no section is registered and there is nothing to withdraw.
    if (mRegistered) {
        WithdrawFromSetup(mSerialAddress);
        WithdrawFromSetup(mEthernetAddress);
        WithdrawFromSetup(mUsbSerialAddress);
    }
}

void NCommPreferences::AddToSetupSystem()
{
    mRegistered = true;
    // Holds references, so NSetupSystem is given pointers to the members, which outlive this local
    // table.
    const struct {
        NDcsOptions& options;
        NSetupAddress& address;
        bool withConnection;
    } sections[] = {
        {mSerial, mSerialAddress, false},
        {mEthernet, mEthernetAddress, true},
        {mUsbSerial, mUsbSerialAddress, false},
    };
    for (const auto& section : sections) {
        for (NParam* param : StoredParams(section.options, section.withConnection)) {
            NSetupSystem::Add(&section.address, param);
        }
    }
    // A second pass, so that all 34 parameters are registered before the first section is loaded.
    for (const auto& section : sections) {
        NSetupSystem::Load(&section.address);
    }
}
