/*
 * Loads one tool type per accepted process file and finds them by uid. Each file is paired with
 * the defaults file of the same name, read, completed with its materials, saved back and
 * registered. LibraryClass loads the message text first, so GetToolType can throw its error by
 * text id.
 */
#include "process/NProcessDataLibrary.h"

#include "process/NProcessDataLibrary_Language.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NWException.h"
#include "utils/NWStringID.h"
#include "utils/NWStringVar.h"

namespace {

const NUtils::NWClassID& LibraryClass()
{
    static const NUtils::NWClassID id("NTool", "NProcessDataLibrary");
    static const bool loaded = [] {
        NProcessDataLibrary_Language table;
        table.LoadText();
        return true;
    }();
    (void)loaded;
    return id;
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

NProcessDataLibrary::NProcessDataLibrary(std::string processFolder, std::string defaultsFolder)
    : NUtils::NWLanguage(LibraryClass()), mProcessFolder(std::move(processFolder)),
      mDefaultsFolder(std::move(defaultsFolder))
{
}

bool NProcessDataLibrary::IsLibraryFileName(const std::string& path)
{
    const size_t xml = path.find(".xml");
    // The first .xml must end the path: in a.xml it stands at 1 and 1 + 4 is the length 5, while
    // a.xml.bak has length 9 and a.xml.xml is refused too.
    return xml != std::string::npos && xml + 4 == path.size() && path.find("- Copy") == std::string::npos;
}

void NProcessDataLibrary::Load()
{
    NFolder folder(mProcessFolder);
    folder.ScanForFiles();
    for (const std::string& path : folder.GetFiles()) {
        if (!IsLibraryFileName(path)) {
            NLog::Log(&mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_2, "Ignoring file <%s>", path.c_str());
            continue;
        }
        NLog::Log(&mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_4, "Loading file <%s>", path.c_str());
        mToolTypes.push_back(
            std::make_unique<NProcessToolType>(path, NFolder::AddSlash(mDefaultsFolder) + FileNameOf(path)));
        NProcessToolType& toolType = *mToolTypes.back();
        toolType.mFile.Load();
        // The materials come from the file's ToolType group, so the file is loaded first; the
        // structure is updated once they exist, and only then saved.
        toolType.LoadMaterials(toolType.mFile.GetGroup("ToolType", 0, true));
        toolType.mFile.UpdateParamGroupStructure(false);
        toolType.mFile.Save(true);
        toolType.Register();
    }
    mLoaded = true;
}

NProcessToolType* NProcessDataLibrary::GetToolType(const std::string& uid) const
{
    // With duplicate uids the earlier file wins.
    for (const auto& toolType : mToolTypes) {
        if (toolType->mUid.GetValue() == uid) {
            return toolType.get();
        }
    }
    throw NUtils::NWException(NUtils::NWStringID(&GetClassID(), "TOOL_TYPE_DOESNT_EXIST"),
                              NUtils::NWStringVar("TOOL_TYPE_NAME", uid));
}
