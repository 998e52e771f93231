#pragma once

#include "params/NDynamicSetupFile.h"
#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIStringParam.h"
#include "process/NTool.h"
#include "process/NToolAssemblyMeasure.h"
#include "utils/NObserver.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class NMaterialLibrary;
class NProcessDataLibrary;
class NToolStoreLocation;

// One spindle set-up: tools mounted together, with identity, description, length and
// installed state, kept in one dynamic setup file with its editing section of
// measures. A store file named "<id> <anything>.xml" takes its defaults from the
// catalog file "<id>.xml" of the defaults folder.
class NToolAssembly : public NObserver {
public:
    NToolAssembly(std::string fileName, NProcessDataLibrary* processData, NMaterialLibrary* materials,
                  std::string defaultsFolder);
    NToolAssembly(const NToolAssembly&) = delete;
    NToolAssembly& operator=(const NToolAssembly&) = delete;
    ~NToolAssembly() override;

    // Reads the file (its defaults first): tools through the geometry factory, the
    // editing section reset to the defaults, measures and their links; then saves and
    // registers the file. A tool of an unknown geometry, or a group without its
    // "name", "geometry" or "type", throws: the tools read so far stay and the file is
    // neither saved nor registered.
    void ReadFile();

    // Takes ownership; null is ignored.
    void AddTool(std::unique_ptr<NTool> tool);
    // Replaces an entry of the same geometry.
    void AddToolGeometryToFactory(std::unique_ptr<NTool> tool);
    // Installs the assembly at a location, or with null uninstalls it.
    void SetLocation(NToolStoreLocation* location);
    NToolStoreLocation* GetLocation() const { return mLocation; }
    // Silently leaves the link unconnected when its tool or dimension does not exist.
    void ConnectMeasureLink(NToolAssemblyMeasureLink* link);
    // Saved by the dynamic setup thread from here on.
    void Register();

    void UpdateObserver(NObservable* source, void* hint) override;

    // The default file a store file takes: defaults folder + the text between the last
    // "/" and the first blank after it + ".xml"; empty when there is no such blank.
    static std::string DefaultFileFor(const std::string& fileName, const std::string& defaultsFolder);

    const NTool* FindFactoryTool(const std::string& geometry) const;

    std::vector<std::unique_ptr<NTool>> mTools;
    NDynamicSetupFile mFile;
    NUtils::NParamGroup mToolAssemblyGroup{"toolAssembly"};
    std::string mDefaultsFolder;
    NUtils::NParamGroup mToolEditing{"toolEditing"};
    std::vector<std::unique_ptr<NToolAssemblyMeasure>> mMeasures;
    NStringParam mEditingImage;
    std::map<std::string, std::unique_ptr<NTool>> mGeometryFactory;
    NProcessDataLibrary* mProcessData;
    NMaterialLibrary* mMaterials;

    NUIStringParam mId;
    NUIStringParam mUid;
    NUIStringParam mName;
    NUIStringParam mDescription;
    NUIDoubleParam mLength;
    NUIStringParam mImage;
    NUIBoolParam mCanDoFourAxes;
    NUIStringParam mLocationText;
    NUIBoolParam mIsInstalled;

private:
    NToolStoreLocation* mLocation = nullptr;
    bool mRegistered = false;
};
