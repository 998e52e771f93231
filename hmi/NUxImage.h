#pragma once

#include "DataWidget_types.h"
#include "utils/NObserver.h"

#include <mutex>
#include <string>

class NStringParam;

// A picture ("png64." text in a text parameter) as a UxImage widget. Output only:
// nothing from the UX server is applied to it.
class NUxImage : public UxImage, public NObserver {
public:
    // The parameter is required.
    NUxImage(NStringParam* param, std::string prefix);
    NUxImage(const NUxImage& other);
    NUxImage& operator=(const NUxImage&) = delete;
    ~NUxImage() override;

    void UpdateObserver(NObservable* source, void* hint) override;
    UxImage Record() const;

private:
    NStringParam* mParam;
    bool mRegistered = false;
    mutable std::mutex mLock;
};
