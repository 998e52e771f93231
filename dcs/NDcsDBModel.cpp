/*
 * Collects a model's eye sizes by rereading the manufacturer's frame files. Each entry points back
 * to its model, so the model must stay at its address while it has entries.
 */
#include "dcs/NDcsDBModel.h"

#include "dcs/NDcsDBMfr.h"

#include <algorithm>

NDcsDBModel::~NDcsDBModel()
{
    ClearEyeSizes(true);
}

void NDcsDBModel::ClearEyeSizes(bool)
{
    while (!mEyeSizes.empty()) {
        mEyeSizes.front().reset();
        mEyeSizes.erase(mEyeSizes.begin());
    }
}

void NDcsDBModel::CreateEyeSizes()
{
    if (mManufacturer == nullptr) {
        return;
    }
    for (const std::string& file : mManufacturer->ListFiles()) {
        // A cheap filter on the path that spares opening unrelated files; the exact check follows
        // once the file is read. An empty name passes every path.
        if (file.find(mName) == std::string::npos) {
            continue;
        }
        std::string eyeSize;
        std::string model;
        for (const std::string& line : NDcsDBMfr::ReadLines(file)) {
            std::string value;
            if (NDcsDBMfr::ValueOfLine(line, "EYESIZ=", &value)) {
                eyeSize = value;
            }
            if (NDcsDBMfr::ValueOfLine(line, "FRAM=", &value)) {
                model = value;
            }
            // Reading stops once both values are filled. Until then a later line overrides an
            // earlier one, and the two may come in either order.
            if (!eyeSize.empty() && !model.empty()) {
                break;
            }
        }
        if (model != mName) {
            continue;
        }
        const bool known = std::any_of(mEyeSizes.begin(), mEyeSizes.end(), [&eyeSize](const auto& entry) {
            return entry && NDcsDBMfr::SameText(entry->mEyeSize, eyeSize);
        });
        if (!known) {
            mEyeSizes.push_back(std::make_unique<NDcsDBEyeSize>(eyeSize, file, this));
        }
    }
}
