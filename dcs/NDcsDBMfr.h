#pragma once

#include "dcs/NDcsDBModel.h"
#include "utils/NFolder.h"

#include <memory>
#include <string>
#include <vector>

// One manufacturer of the frame database: a sub-folder of "Frames" and the models
// its frame files name.
class NDcsDBMfr : public NFolder {
public:
    NDcsDBMfr(const std::string& databaseFolder, std::string name);
    ~NDcsDBMfr() override;
    NDcsDBMfr(const NDcsDBMfr&) = delete;
    NDcsDBMfr& operator=(const NDcsDBMfr&) = delete;

    // Adds the model of every file of the folder (the value of its first line that
    // holds "FRAM=", empty without one), each once without regard to case. Models
    // already listed stay. The caller holds the database's lock.
    void CreateModels();
    // Deletes every model with its eye sizes; the flag is not consulted.
    void ClearModels(bool unused = true);

    // The regular files of the folder as a scan finds them now; none when the folder
    // has gone.
    std::vector<std::string> ListFiles();

    // The frame file lines the database reads: a line that holds the key anywhere
    // gives the text after its first "=".
    static bool ValueOfLine(const std::string& line, const std::string& key, std::string* value);
    // The lines of a file; none when it cannot be opened.
    static std::vector<std::string> ReadLines(const std::string& path);
    // Equal without regard to letter case.
    static bool SameText(const std::string& a, const std::string& b);

    const std::string& GetManufacturerName() const { return mManufacturerName; }

    std::string mManufacturerName;
    // Owned; an entry may be null.
    std::vector<std::unique_ptr<NDcsDBModel>> mModels;
};
