#include "fuzz/SetupFuzzEntry.h"

#include "fuzz/FuzzSupport.h"
#include "params/NAngleParam.h"
#include "params/NBoolParam.h"
#include "params/NAtomicFile.h"
#include "params/NDoubleParam.h"
#include "params/NDynamicSetupFile.h"
#include "params/NDynamicSetupGroup.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NSetupAddress.h"
#include "params/NSetupSystem.h"
#include "params/NStringParam.h"
#include "utils/NAngle.h"
#include "utils/NScriptedCommandRunner.h"
#include "utils/NWException.h"
#include "utils/XMLNode.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const MACHINE = "setup/machine.xml";
const char* const PREFERENCES = "setup/preferences.xml";
const std::string MATERIALS = "./setup/materials.xml";
const std::string DEFAULTS = "./defaults/materials.xml";

// The settings of a small machine, one parameter of every kind, registered with the
// setup system as the settings classes do it. Built for each input: the setup system
// forgets them with them, so every input meets a fresh one, also in a test program
// that runs other tests before and after.
struct Settings {
    ~Settings()
    {
        NSetupSystem::ResetInstance();
        NCommandRunner::Install(nullptr);
    }
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    Settings()
    {
        NCommandRunner::Install(runner);
        runner->SetOutput({"/usr/bin/sync"}, "");
        NSetupSystem::GetSetup()->mBaseFolder = "./setup/";
        simulate.Init(false, "Simulate");
        speed.Init(100, 0, 1000, "Speed");
        offset.Init(0.5, -1.0, 1.0, "Offset");
        angle.InitAngle(NAngle(10.0), NAngle(-90.0), NAngle(90.0), "Angle");
        host.Init("localhost", "Host");
        port.Init(9600, 0, 115200, "Baud");
        language.Init("en", "Language");
        brightness.Init(50, 0, 100, "Brightness");
        preferences.Add(&language);
        display.Add(&brightness);
        NSetupSystem::Add(&machineRoot, &simulate);
        NSetupSystem::Add(&hardware, &speed);
        NSetupSystem::Add(&hardware, &offset);
        NSetupSystem::Add(&hardware, &angle);
        NSetupSystem::Add(&deep, &host);
        NSetupSystem::Add(&deep, &port);
        NSetupSystem::AddParamGroup("preferences.xml", &preferences);
    }

    std::vector<NParam*> All() { return {&simulate, &speed, &offset, &angle, &host, &port, &language, &brightness}; }

    std::vector<std::string> Values()
    {
        std::vector<std::string> values;
        // A parameter that is not valid has no value to keep: the reader leaves it as it
        // was, and its getters give the default.
        for (NParam* param : All()) {
            values.push_back(param->IsValid() ? param->ToString() : "(not valid)");
        }
        return values;
    }

    void Load()
    {
        for (NSetupAddress* address : {&machineRoot, &hardware, &deep}) {
            NSetupSystem::Load(address);
        }
        NSetupSystem::LoadParamGroup("preferences.xml");
    }

    std::shared_ptr<NScriptedCommandRunner> runner = std::make_shared<NScriptedCommandRunner>();
    // The setup system the parameters are registered with.
    NSetupSystem* setup = NSetupSystem::GetSetup();
    NSetupAddress machineRoot{"machine.xml:/"};
    NSetupAddress hardware{"machine.xml:/hardware/"};
    NSetupAddress deep{"machine.xml:/hardware/Serial/"};
    NBoolParam simulate;
    NIntParam speed;
    NDoubleParam offset;
    NAngleParam angle;
    NStringParam host;
    NIntParam port;
    NUtils::NParamGroup preferences{"root"};
    NUtils::NParamGroup display{"Display", &preferences};
    NStringParam language;
    NIntParam brightness;
};

// One set of settings for the run, registered once with one setup system: building
// the setup system starts its thread, and that cost four times the rest of an input.
// Built again in a new working folder or after a test put the setup system back to
// its first state. Each input starts from the defaults, as a fresh start-up does.
Settings& SettingsOfTheRun()
{
    // The statics the settings reach as they go at exit (the setup system's, the
    // runner's) are made first, so that they outlive the settings.
    static const bool outlived = [] {
        NSetupSystem::GetSetup();
        NCommandRunner::Get();
        return true;
    }();
    static std::unique_ptr<Settings> made;
    static std::filesystem::path folder;
    (void)outlived;
    if (!made || folder != std::filesystem::current_path() || NSetupSystem::Existing() != made->setup) {
        made.reset();
        made = std::make_unique<Settings>();
        folder = std::filesystem::current_path();
    }
    NCommandRunner::Install(made->runner);
    for (NParam* param : made->All()) {
        param->ResetToDefault();
    }
    return *made;
}

void AsSettingsFile(const std::string& bytes)
{
    Settings& settings = SettingsOfTheRun();
    std::filesystem::remove_all("setup");
    ZandorFuzz::WriteFile(MACHINE, bytes);
    ZandorFuzz::WriteFile(PREFERENCES, bytes);
    settings.Load();
    const std::vector<std::string> loaded = settings.Values();
    // What the save writes is what the next start-up reads; the group is written
    // whatever an earlier input left of its changed flag.
    settings.preferences.SetChangedFlag(true);
    NSetupSystem::Save(false);
    NSetupSystem::SaveParamGroups();
    for (NParam* param : settings.All()) {
        param->ResetToDefault();
    }
    settings.Load();
    if (settings.Values() != loaded) {
        ZandorFuzz::Fail("a saved settings file reads back with other values");
    }
}

// A material library as its owner binds it: one group per material, a name and a
// value each.
struct Library {
    Library()
    {
        for (int i = 0; i < 3; ++i) {
            materials.push_back(std::make_unique<Material>(i, &root));
        }
    }
    struct Material {
        Material(int i, NUtils::NParamGroup* parent) : group("Material", parent)
        {
            name.Init("M" + std::to_string(i), "name");
            speed.Init(10 * i, 0, 1000, "speed");
            group.Add(&name);
            group.Add(&speed);
        }
        NUtils::NParamGroup group;
        NStringParam name;
        NIntParam speed;
    };
    NUtils::NParamGroup root{"materials"};
    std::vector<std::unique_ptr<Material>> materials;
};

std::string Dump(NDynamicSetupGroup& tree)
{
    XMLNode document = XMLNode::createXMLTopNode();
    XMLNode root = document.addChild("root");
    tree.ExportToXml(root);
    return document.createXMLString();
}

// Loads the dynamic file (with its default file when defaults is set), binds the
// library, saves, and reads the saved file back.
void LoadBindAndSave(bool withDefaults)
{
    Library library;
    NDynamicSetupFile file(MATERIALS, withDefaults ? DEFAULTS : "");
    file.Load();
    NDynamicSetupGroup* materials = file.GetGroup("materials", 0, true);
    materials->mParamGroup = &library.root;
    materials->UpdateParamGroupStructure(false);
    // A refused file leaves the library's own values, and their save and read back
    // are the same for every such input: most mutated files fail their checksum.
    if (!file.mFileLoaded && !file.mDefaultLoaded) {
        return;
    }
    if (!file.Save(false)) {
        return;
    }
    NDynamicSetupFile again(MATERIALS, "");
    again.Load();
    if (!again.mFileLoaded) {
        ZandorFuzz::Fail("a saved dynamic setup file is refused when it is read back");
    }
    if (Dump(again) != Dump(file)) {
        ZandorFuzz::Fail("a saved dynamic setup file reads back as another tree");
    }
}

// The dynamic file itself, its default file with no file of its own, or a temporary
// copy left by an interrupted save beside a saved file.
void AsDynamicFile(const std::string& bytes, size_t route)
{
    std::filesystem::remove_all("setup");
    std::filesystem::remove_all("defaults");
    if (route == 1) {
        ZandorFuzz::WriteFile(DEFAULTS, bytes);
        LoadBindAndSave(true);
        return;
    }
    ZandorFuzz::WriteFile(MATERIALS, bytes);
    LoadBindAndSave(false);
    if (route == 2) {
        ZandorFuzz::WriteFile(NAtomicFile::TemporaryPath(MATERIALS), bytes);
        LoadBindAndSave(false);
    }
}

} // namespace

void ZandorFuzz::SetupFileFuzzOne(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // One way per input, picked by its bytes: each way reads, saves and reads back
    // files, which costs far more than the parse.
    const size_t route = ZandorFuzz::Pick(bytes, 4);
    try {
        if (route == 3) {
            AsSettingsFile(bytes);
        } else {
            AsDynamicFile(bytes, route);
        }
    } catch (const NUtils::NWException&) {
    }
}

void ZandorFuzz::SetupFileSeeds(const std::string& folder)
{
    const std::string root = folder + "/";
    std::filesystem::remove_all("setup");
    std::filesystem::create_directories("setup");
    {
        Settings settings;
        settings.Load();
        settings.simulate.SetValue(true);
        settings.speed.SetValue(250);
        settings.offset.SetValue(-0.25);
        settings.host.SetValue("lab-host");
        settings.port.SetValue(19200);
        settings.language.SetValue("de");
        settings.brightness.SetValue(80);
        NSetupSystem::Save(false);
        NSetupSystem::SaveParamGroups();
        NSetupSystem::ShutDown();
    }
    std::filesystem::copy_file(MACHINE, root + "machine.xml");
    std::filesystem::copy_file(PREFERENCES, root + "preferences.xml");

    Library library;
    library.materials[0]->name.SetValue("CR39");
    library.materials[1]->name.SetValue("Poly");
    library.materials[2]->speed.SetValue(40);
    NDynamicSetupFile file(MATERIALS, "");
    NDynamicSetupGroup* materials = file.GetGroup("materials", 0, true);
    materials->mParamGroup = &library.root;
    materials->UpdateParamGroupStructure(false);
    file.Save(false);
    std::filesystem::copy_file(MATERIALS, root + "materials.xml");
}
