/*
 * Converts settings trees to XML and back, one element per group and per parameter, matched by
 * name. WriteTree and ReadTree hold the shared walk for both group types and recurse through the
 * WriteGroup and ReadGroup overloads. Writing lowers the set flag of each parameter as its text is
 * taken, before the file is on disk, so Write raises the flags again through MarkUnsaved when the
 * file cannot be put in place. Reading goes from OpenRoot down the folders of the address to one
 * group, and whatever has no element in the file keeps its value. OpenRoot and Write set mPath,
 * which serves the log lines alone; ReadGroup called directly reports whatever path was set
 * before.
 */
#include "params/NXmlSetupParser.h"

#include "params/NAngleParam.h"
#include "params/NAtomicFile.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NSetupAddress.h"
#include "params/NSetupFile.h"
#include "utils/NFileReader.h"
#include "utils/NLog.h"

#include <cstdio>
#include <utility>
#include <cstring>

namespace {

const NLogSource gLog("NXmlSetupParser");

constexpr double TWO_PI = 6.283185307179586;

// The two kinds of tree share one layout; only the lists and the name differ.
struct PlainTree {
    static const std::vector<NParam*>& Params(NSetupGroup* group) { return group->mParams; }
    static const std::vector<NSetupGroup*>& Groups(NSetupGroup* group)
    {
        // The subgroup list is handed out only after unfolding, so a walk that reaches the groups
        // through here sees the list as Unfold leaves it.
        group->Unfold();
        return group->mGroups;
    }
    static std::string Name(NSetupGroup* group) { return group->GetName(); }
};

struct ParamTree {
    static const std::vector<NParam*>& Params(NUtils::NParamGroup* group) { return group->GetParams(); }
    static const std::vector<NUtils::NParamGroup*>& Groups(NUtils::NParamGroup* group) { return group->GetGroups(); }
    static std::string Name(NUtils::NParamGroup* group) { return group->GetName(); }
};

// "%f" gives six decimals, so 2.5 becomes "2.500000"; text beyond 63 characters is cut by
// snprintf.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

std::string Format(int32_t value)
{
    // The longest value, "-2147483648", takes 11 characters and the closing zero, so 16 are
    // enough.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return text;
}

// A missing attribute arrives as null and counts as no, as does any spelling other than lower-case
// "yes".
bool IsYes(const char* value)
{
    return value != nullptr && std::strcmp(value, "yes") == 0;
}

// The type code decides before the cast does: a parameter with another code gets no limits here,
// even when its class derives from one of these two.
void AddLimits(NParam* param, XMLNode& element)
{
    if (param->GetType() == NParam::INT_PARAM) {
        if (const auto* number = dynamic_cast<const NIntParam*>(param)) {
            element.addAttribute("min", Format(number->GetMinValue()).c_str());
            element.addAttribute("max", Format(number->GetMaxValue()).c_str());
        }
    } else if (param->GetType() == NParam::DOUBLE_PARAM) {
        if (const auto* number = dynamic_cast<const NDoubleParam*>(param)) {
            element.addAttribute("min", Format("%f", number->GetMinValue()).c_str());
            element.addAttribute("max", Format("%f", number->GetMaxValue()).c_str());
        }
    }
}

} // namespace

template <typename Tree, typename Group>
void NXmlSetupParser::WriteTree(XMLNode* parent, Group* group)
{
    XMLNode element = parent->addChild(Tree::Name(group).c_str());
    for (NParam* param : Tree::Params(group)) {
        XMLNode child = element.addChild(param->GetName().c_str());
        // FormatNode comes first, so the text, "valid" and "empty" precede the limits. The two
        // calls after it act on different type codes, so at most one of them adds "min" and "max".
        FormatNode(param, child);
        AddLimits(param, child);
        FormatAsAngle(param, child);
    }
    for (auto* subGroup : Tree::Groups(group)) {
        // The type of subGroup picks the WriteGroup overload, which returns here with the same
        // Tree; the recursion ends at groups without subgroups.
        WriteGroup(&element, subGroup);
    }
}

template <typename Tree, typename Group>
void NXmlSetupParser::ReadTree(XMLNode* element, Group* group)
{
    // Public callers of ReadGroup may pass an empty node; the whole group then keeps its values
    // and nothing is logged.
    if (element->isEmpty()) {
        return;
    }
    for (NParam* param : Tree::Params(group)) {
        XMLNode child = element->getChildNode(param->GetName().c_str());
        // A missing parameter is passed over silently, while a missing group below is logged once
        // for its whole subtree.
        if (!child.isEmpty()) {
            Apply(param, child);
        }
    }
    for (auto* subGroup : Tree::Groups(group)) {
        const std::string name = Tree::Name(subGroup);
        XMLNode child = element->getChildNode(name.c_str());
        if (child.isEmpty()) {
            NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_2,
                      "Group %s missing under %s in setup file %s; its parameters keep their values.", name.c_str(),
                      element->getName().c_str(), mPath.c_str());
            continue;
        }
        ReadGroup(&child, subGroup);
    }
}

// The flags go in before the text, and ApplyStoredFlags decides whether the text is used at all.
// For an element with valid="yes", empty="no" and text 12 it gets (true, false), and "12" is set
// only if it returns true. An element without text changes the flags at most.
void NXmlSetupParser::Apply(NParam* param, XMLNode& element)
{
    const bool hasText = element.nText() > 0;
    const bool valid = IsYes(element.getAttribute("valid"));
    const bool empty = IsYes(element.getAttribute("empty"));
    if (!param->ApplyStoredFlags(valid, empty) || !hasText) {
        return;
    }
    const std::string text = element.getText();
    param->SetValueAsString(text, false, nullptr, true);
    // Asked after the text was set, so the log line reports the state this text led to; nothing is
    // corrected here.
    if (!param->IsValid()) {
        NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_2,
                  "Value \"%s\" of %s in setup file %s is not valid for it; the parameter falls back to its default.",
                  text.c_str(), param->GetName().c_str(), mPath.c_str());
    }
}

void NXmlSetupParser::FormatNode(NParam* param, XMLNode& element)
{
    // Text and flags come from one instant of the parameter, and its set flag goes down
    // in the same step: a value set while the file is written is saved by the next pass.
    const NParam::StoredForm form = param->TakeForSave();
    // Written also when the text is empty: the element then reads <name ...></name>.
    element.addText(form.text.c_str());
    // IsYes reads these words back, so both sides must keep the same spelling.
    element.addAttribute("valid", form.valid ? "yes" : "no");
    element.addAttribute("empty", form.empty ? "yes" : "no");
}

void NXmlSetupParser::FormatAsAngle(NParam* param, XMLNode& element)
{
    if (param->GetType() != NParam::ANGLE_PARAM) {
        return;
    }
    if (const auto* angle = dynamic_cast<const NAngleParam*>(param)) {
        // The limits are held in radians: pi * 360 / TWO_PI is written as "180.000000". Apply does
        // not read "min" or "max" back, so editing them in the file does not change the
        // parameter's range.
        element.addAttribute("min", Format("%f", angle->GetMinValue() * 360.0 / TWO_PI).c_str());
        element.addAttribute("max", Format("%f", angle->GetMaxValue() * 360.0 / TWO_PI).c_str());
    }
}

void NXmlSetupParser::WriteGroup(XMLNode* parent, NSetupGroup* group)
{
    // Tree appears in no function argument and cannot be deduced, so each overload names the
    // adapter that fits its group type.
    WriteTree<PlainTree>(parent, group);
}

void NXmlSetupParser::WriteGroup(XMLNode* parent, NUtils::NParamGroup* group)
{
    WriteTree<ParamTree>(parent, group);
}

void NXmlSetupParser::ReadGroup(XMLNode* element, NSetupGroup* group)
{
    ReadTree<PlainTree>(element, group);
}

void NXmlSetupParser::ReadGroup(XMLNode* element, NUtils::NParamGroup* group)
{
    ReadTree<ParamTree>(element, group);
}

XMLNode NXmlSetupParser::OpenRoot(const std::string& path)
{
    mPath = path;
    const XMLNode top = XMLNode::openFileHelper(path);
    XMLNode root = top.getChildNode("root");
    // A file that does not exist is an ordinary case: the empty node goes back without a log line.
    // What follows deals with a file that is there but gave no root.
    if (!root.isEmpty() || !NFileReader::FileExists(path.c_str())) {
        return root;
    }
    const char* problem = top.isEmpty() ? "cannot be read as XML" : "has no root element";
    // A file without content has nothing worth keeping, so it is told apart before a copy is made.
    if (!NAtomicFile::HasContent(path)) {
        NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1,
                  "Setup file %s is empty; its parameters keep their values and the next save rewrites it.",
                  path.c_str());
        return root;
    }
    const std::string copy = path + ".bad";
    std::string error;
    // A failed copy changes only the log line; the caller gets the same empty node and goes on.
    if (NAtomicFile::KeepCopy(path, copy, error)) {
        NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1,
                  "Setup file %s %s; its parameters keep their values, the next save rewrites it, and the rejected "
                  "file is kept as %s.",
                  path.c_str(), problem, copy.c_str());
    } else {
        NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1,
                  "Setup file %s %s; its parameters keep their values and the next save rewrites it (no copy: %s).",
                  path.c_str(), problem, error.c_str());
    }
    return root;
}

void NXmlSetupParser::Read(std::string path, NSetupFile* file, NSetupAddress* address)
{
    XMLNode element = OpenRoot(path);
    // Remembered before the walk, because element is replaced at each folder. It keeps a missing
    // or rejected file, which OpenRoot has dealt with, from also producing a line per folder.
    const bool fileRead = !element.isEmpty();
    NSetupGroup* group = file;
    for (unsigned i = 0; i < address->GetNumberOfFolder(); ++i) {
        const std::string name = address->GetFolder(i);
        NSetupGroup* subGroup = group->GetGroup(name);
        // Missing groups are created even when the file has no data for them, so the addressed
        // group is made in the tree in either case.
        group = subGroup != nullptr ? subGroup : file->CreateGroup(group, name);
        const bool wasThere = !element.isEmpty();
        element = element.getChildNode(name.c_str());
        // Only the first missing level is logged. For folders A, B, C with B absent, B is
        // reported; at C the element was already empty, so wasThere is false.
        if (fileRead && wasThere && element.isEmpty()) {
            NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_2,
                      "Group %s of %s missing in setup file %s; its parameters keep their values.", name.c_str(),
                      address->GetText().c_str(), path.c_str());
        }
    }
    if (!element.isEmpty()) {
        ReadGroup(&element, group);
    }
}

XMLNode NXmlSetupParser::CreateDocument()
{
    XMLNode document = XMLNode::createXMLTopNode();
    document.addAttribute("version", "1.0");
    return document;
}

bool NXmlSetupParser::WriteDocument(const XMLNode& document, const std::string& path, std::string& error)
{
    // These three bytes are the UTF-8 byte-order mark; they must stand before the XML declaration.
    static const std::string BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    return NAtomicFile::ReplaceIfDifferent(path, BYTE_ORDER_MARK + document.createXMLString(), error);
}

// FormatNode keeps no record of which flags were up, so all are raised, also those that were down
// before the write. The next pass may therefore save unchanged values, but loses no change.
void NXmlSetupParser::MarkUnsaved(NSetupGroup* group)
{
    group->Unfold();
    for (NParam* param : group->mParams) {
        param->SetSetFlag(true);
    }
    for (NSetupGroup* subGroup : group->mGroups) {
        MarkUnsaved(subGroup);
    }
}

bool NXmlSetupParser::Write(std::string path, NSetupFile* file)
{
    std::string error;
    // The reason is dropped for this caller, but the other overload has already logged it.
    return Write(std::move(path), file, error);
}

bool NXmlSetupParser::Write(std::string path, NSetupFile* file, std::string& error)
{
    mPath = path;
    XMLNode document = CreateDocument();
    // The element takes the name of the file group, and OpenRoot looks for "root", so the group
    // must bear that name for the file to be read again.
    WriteGroup(&document, file);
    if (WriteDocument(document, path, error)) {
        return true;
    }
    MarkUnsaved(file);
    NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1,
              "Unable to write setup file %s (%s); the old file stays and the changes are saved again at the next "
              "pass.",
              path.c_str(), error.c_str());
    return false;
}
