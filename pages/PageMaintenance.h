#pragma once

#include "Pages_types.h"
#include "utils/NWLanguage.h"

// The menu page "maintenance": nine tiles, each a page change to one service or
// calibration page. It has no state and takes no input; the UX server alone acts
// on a tile.
class PageMaintenance : public UxPage, public NUtils::NWLanguage {
public:
    static constexpr const char* PAGE_ID = "maintenance";

    PageMaintenance();
    PageMaintenance(const PageMaintenance&) = delete;
    PageMaintenance& operator=(const PageMaintenance&) = delete;
    ~PageMaintenance() override = default;

private:
    void CreatePage();
};
