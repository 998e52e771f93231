#include "params/NDynamicSetupFile.h"

#include "params/NAtomicFile.h"
#include "params/NDynamicSetupFile_Language.h"
#include "params/NXmlSetupParser.h"
#include "utils/NFileReader.h"
#include "utils/NLog.h"
#include "utils/NWException.h"
#include "utils/NWStringID.h"
#include "utils/NWStringVar.h"
#include "utils/XMLNode.h"

#include <cstdlib>

namespace NUtils {

void NDynamicSetupFile_Language::DefineText()
{
    SetText("ERR_OPEN", "Unable to open setup file <%FILE_NAME%>.");
    SetText("ERR_DATA", "Malformed setup file <%FILE_NAME%>.");
    SetText("ERR_CRC", "Setup file <%FILE_NAME%> is corrupted.");
}

} // namespace NUtils

namespace {

const NUtils::NWClassID& FileClass()
{
    static const NUtils::NWClassID id("NUtils", "NDynamicSetupFile");
    static const bool loaded = [] {
        NUtils::NDynamicSetupFile_Language table;
        table.LoadText();
        return true;
    }();
    (void)loaded;
    return id;
}

std::string OwnPath(std::string path)
{
    static const std::string TEMPORARY_SUFFIX = ".tmp.xml";
    const size_t found = path.find(TEMPORARY_SUFFIX);
    if (found != std::string::npos) {
        path = path.substr(0, found) + ".xml";
    }
    return path;
}

// Leading blanks, a sign, digits; anything else reads as 0. Held wider than the
// checksum, so that a number past 32 bits can never pass for a checksum.
long long StoredChecksum(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

NDynamicSetupFile::NDynamicSetupFile(std::string path, std::string defaultPath)
    : NDynamicSetupGroup("root"), NUtils::NWLanguage(FileClass()), mPath(OwnPath(std::move(path))),
      mDefaultPath(std::move(defaultPath))
{
}

NDynamicSetupFile::~NDynamicSetupFile() = default;

void NDynamicSetupFile::Throw(const char* key, const std::string& path) const
{
    throw NUtils::NWException(NUtils::NWStringID(&GetClassID(), key), NUtils::NWStringVar("FILE_NAME", path));
}

void NDynamicSetupFile::LoadChecked(const std::string& path, bool isDefault, bool checksumRequired)
{
    const XMLNode top = XMLNode::openFileHelper(path);
    if (top.isEmpty()) {
        Throw("ERR_OPEN", path);
    }
    const XMLNode root = top.getChildNode("root");
    if (root.isEmpty()) {
        Throw("ERR_DATA", path);
    }
    const XMLNode checksum = top.getChildNode("crc");
    if (checksum.isEmpty()) {
        if (checksumRequired) {
            Throw("ERR_DATA", path);
        }
    } else if (StoredChecksum(checksum.getText()) != GetCRC(root)) {
        Throw("ERR_CRC", path);
    }
    ImportFromXml(root, isDefault);
}

void NDynamicSetupFile::LoadFile(std::string path, bool isDefault)
{
    LoadChecked(path, isDefault, false);
}

bool NDynamicSetupFile::LoadTemporaryCopy()
{
    const std::string temporary = NAtomicFile::TemporaryPath(mPath);
    if (!NFileReader::FileExists(temporary.c_str())) {
        return false;
    }
    // Every save writes the checksum last, so a copy without one was cut short.
    try {
        LoadChecked(temporary, false, true);
    } catch (const NUtils::NWException& error) {
        NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_2, "Temporary file ignored, the file itself is read: %s",
                  error.ToString().c_str());
        return false;
    }
    mFileLoaded = true;
    NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_7, "Temporary file loaded: %s", temporary.c_str());
    // Put in place rather than deleted: the file itself still holds the values from
    // before the interrupted save.
    std::string failure;
    if (!NAtomicFile::Promote(temporary, mPath, failure)) {
        NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "Temporary file %s not put in place: %s",
                  temporary.c_str(), failure.c_str());
    }
    return true;
}

void NDynamicSetupFile::LoadOwnFile()
{
    try {
        LoadChecked(mPath, false, false);
        mFileLoaded = true;
        NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_7, "Setup file loaded: %s.", mPath.c_str());
        return;
    } catch (const NUtils::NWException& error) {
        mFileLoaded = false;
        NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "Unable to load setup file: %s.", mPath.c_str());
        if (!NAtomicFile::HasContent(mPath)) {
            return;
        }
        // A file that is there but refused would be written over with the values in
        // use at the next save: keep it for whoever has to recover it.
        const std::string copy = mPath + ".bad";
        std::string failure;
        if (NAtomicFile::KeepCopy(mPath, copy, failure)) {
            NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1,
                      "%s The rejected file is kept as %s; the next save replaces it with the values in use.",
                      error.ToString().c_str(), copy.c_str());
        } else {
            NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1,
                      "%s The next save replaces it with the values in use; no copy was kept: %s",
                      error.ToString().c_str(), failure.c_str());
        }
    }
}

void NDynamicSetupFile::Load()
{
    if (!mDefaultPath.empty()) {
        try {
            LoadFile(mDefaultPath, true);
            mDefaultLoaded = true;
            NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_7, "Default file loaded: %s", mDefaultPath.c_str());
        } catch (const NUtils::NWException&) {
            mDefaultLoaded = false;
            NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "Failed to load default file: %s",
                      mDefaultPath.c_str());
        }
    }
    mFileLoaded = false;
    if (!LoadTemporaryCopy()) {
        LoadOwnFile();
    }
}

bool NDynamicSetupFile::Save(bool onlyChanged)
{
    std::string failure;
    return Save(onlyChanged, failure);
}

bool NDynamicSetupFile::Save(bool onlyChanged, std::string& failure)
{
    if (onlyChanged && !HasChanged()) {
        return true;
    }
    UpdateParamGroupStructure(true);
    XMLNode document = NXmlSetupParser::CreateDocument();
    XMLNode root = document.addChild("root");
    ExportToXml(root);
    // The checksum is taken over the tree as a reader will get it back from the file
    // (texts without blanks at their ends, line ends as the parser gives them), so
    // that every value, whatever its blanks, leaves a file that loads again.
    const XMLNode reread = XMLNode::parseString(document.createXMLString()).getChildNode("root");
    failure = "the tree does not read back as XML";
    if (!reread.isEmpty()) {
        XMLNode checksum = document.addChild("crc");
        checksum.addText(std::to_string(GetCRC(reread)).c_str());
        if (NXmlSetupParser::WriteDocument(document, mPath, failure)) {
            NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_7, onlyChanged ? "Updated: %s" : "Saved: %s",
                      mPath.c_str());
            failure.clear();
            return true;
        }
    }
    MarkAllChanged();
    NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1,
              "Unable to write setup file %s (%s); the old file stays and the values are saved again at the next "
              "pass.",
              mPath.c_str(), failure.c_str());
    return false;
}
