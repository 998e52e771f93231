#pragma once

#include <string>

class NDcsDBModel;

// One eye size of a frame model, with the frame file that first gave it.
class NDcsDBEyeSize {
public:
    NDcsDBEyeSize(std::string eyeSize, std::string file, NDcsDBModel* model)
        : mEyeSize(std::move(eyeSize)), mFile(std::move(file)), mModel(model) {}
    virtual ~NDcsDBEyeSize() = default;
    NDcsDBEyeSize(const NDcsDBEyeSize&) = delete;
    NDcsDBEyeSize& operator=(const NDcsDBEyeSize&) = delete;

    const std::string& GetEyeSize() const { return mEyeSize; }
    const std::string& GetFile() const { return mFile; }
    NDcsDBModel* GetModel() const { return mModel; }

    // The "EYESIZ=" value; may be empty.
    std::string mEyeSize;
    std::string mFile;
    // Not owned.
    NDcsDBModel* mModel;
};
