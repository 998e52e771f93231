#pragma once

#include "dcs/NDcsDBEyeSize.h"

#include <memory>
#include <string>
#include <vector>

class NDcsDBMfr;

// One frame model of a manufacturer and the eye sizes its frame files give.
class NDcsDBModel {
public:
    NDcsDBModel(std::string name, NDcsDBMfr* manufacturer) : mName(std::move(name)), mManufacturer(manufacturer) {}
    virtual ~NDcsDBModel();
    NDcsDBModel(const NDcsDBModel&) = delete;
    NDcsDBModel& operator=(const NDcsDBModel&) = delete;

    // Adds the eye sizes of the manufacturer's files whose path holds the model's name
    // and whose model line names it exactly; each eye size once, without regard to
    // case, with the first file that gave it. The caller holds the database's lock.
    void CreateEyeSizes();
    // Deletes every eye size; the flag is not consulted.
    void ClearEyeSizes(bool unused = true);

    const std::string& GetName() const { return mName; }
    NDcsDBMfr* GetManufacturer() const { return mManufacturer; }

    // The "FRAM=" value; may be empty.
    std::string mName;
    // Owned; an entry may be null.
    std::vector<std::unique_ptr<NDcsDBEyeSize>> mEyeSizes;
    // Not owned.
    NDcsDBMfr* mManufacturer;
};
