#pragma once

#include "params/NDynamicSetupGroup.h"
#include "utils/NLogSource.h"
#include "utils/NWLanguage.h"

#include <string>

// A dynamic setup file: the tree "root" followed by the element "crc", which holds
// the tree's checksum. A default file beside it may give every value its default;
// a save goes through path + ".tmp", and a complete temporary copy left by an
// interrupted save is taken at the next load.
class NDynamicSetupFile : public NDynamicSetupGroup, public NUtils::NWLanguage {
public:
    // An empty default path: the file has no default file.
    NDynamicSetupFile(std::string path, std::string defaultPath);
    ~NDynamicSetupFile() override;

    const std::string& GetPath() const { return mPath; }
    const std::string& GetDefaultPath() const { return mDefaultPath; }

    // The default file, then the temporary copy or the file itself; never throws.
    void Load();
    // One file into the tree, all or nothing; throws ERR_OPEN, ERR_DATA or ERR_CRC.
    void LoadFile(std::string path, bool isDefault);
    // With onlyChanged, nothing happens unless an item changed. False when the file
    // could not be put in place: the items then stay changed and the next save
    // tries again.
    bool Save(bool onlyChanged);
    // The same, with the reason in failure when the file could not be put in place.
    bool Save(bool onlyChanged, std::string& failure);

    bool mDefaultLoaded = false;
    bool mFileLoaded = false;

private:
    void LoadChecked(const std::string& path, bool isDefault, bool checksumRequired);
    bool LoadTemporaryCopy();
    void LoadOwnFile();
    [[noreturn]] void Throw(const char* key, const std::string& path) const;

    std::string mPath;
    std::string mDefaultPath;
    NLogSource mLog{"NSetupFile"};
};
