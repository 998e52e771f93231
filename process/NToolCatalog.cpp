/*
 * Builds the catalog's assembly list with null process data and null materials, and loads the
 * catalog's texts once, on the first construction.
 */
#include "process/NToolCatalog.h"

#include "process/NToolCatalog_Language.h"

namespace {

const NUtils::NWClassID& CatalogClass()
{
    static const NUtils::NWClassID id("NTool", "NToolCatalog");
    // The initializer of a static local runs once, so later catalogs skip the loading.
    static const bool loaded = [] {
        NToolCatalog_Language table;
        table.LoadText();
        return true;
    }();
    (void)loaded;
    return id;
}

} // namespace

NToolCatalog::NToolCatalog(std::string folder)
    : NUtils::NWLanguage(CatalogClass()), mListOfAssembly(&mLog, std::move(folder), nullptr, nullptr, "")
{
}
