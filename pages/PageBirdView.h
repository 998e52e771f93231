#pragma once

#include "Pages_types.h"
#include "params/NUIStringParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>

class NTracerCycleStatus;
class NUxImage;
class NUxString;

// The page "birdview", shown while the operator is away: the program's name, the
// cycle state and a picture of the machine, idle or with a finished job.
class PageBirdView : public UxPage, public NObserver, public NUtils::NWLanguage {
public:
    static constexpr const char* PAGE_ID = "birdview";
    static constexpr const char* PREFIX = "amqp://page_bird_view";
    static constexpr const char* IDLE_PICTURE = "calImages/MACHINE_IDLE.png";
    static constexpr const char* FINISHED_PICTURE = "calImages/MACHINE_IDLE_FINISHED.png";

    explicit PageBirdView(NTracerCycleStatus* status);
    PageBirdView(const PageBirdView&) = delete;
    PageBirdView& operator=(const PageBirdView&) = delete;
    ~PageBirdView() override;

    // A new cycle state may bring another picture.
    void UpdateObserver(NObservable* source, void* hint) override;
    // The picture for the state, empty when the state keeps the last one.
    std::string PictureFor(const std::string& state) const;

    // The page with its widgets' values as they are now: published again after a
    // reconnect it shows the machine as it is, not as it was at start-up.
    UxPage Record() const;

    NUIStringParam mAppName;
    NUIStringParam mImageString;

private:
    NTracerCycleStatus* mStatus;
    std::unique_ptr<NUxString> mNameWidget;
    std::unique_ptr<NUxString> mStateWidget;
    std::unique_ptr<NUxImage> mImageWidget;
};
