#pragma once

#include "params/NSetupParser.h"
#include "utils/XMLNode.h"

#include <string>

class NParam;
class NSetupGroup;
namespace NUtils {
class NParamGroup;
}

// The XML form of settings files, named groups and job trays: one element per group
// and per parameter, the value as the element's text, its state in the attributes
// "valid" and "empty" (and "min", "max" for numbers). One parser serves one
// operation; it keeps only the path it reports in log lines.
class NXmlSetupParser : public NSetupParser {
public:
    NXmlSetupParser() = default;

    void Read(std::string path, NSetupFile* file, NSetupAddress* address) override;
    // The set flags of the written parameters are lowered; when the file cannot be
    // put in place they are raised again, so the next pass tries once more.
    bool Write(std::string path, NSetupFile* file) override;
    // The same, with the reason in error when the file could not be put in place.
    bool Write(std::string path, NSetupFile* file, std::string& error);

    void WriteGroup(XMLNode* parent, NSetupGroup* group);
    void WriteGroup(XMLNode* parent, NUtils::NParamGroup* group);
    void ReadGroup(XMLNode* element, NSetupGroup* group);
    void ReadGroup(XMLNode* element, NUtils::NParamGroup* group);
    // Text, "valid" and "empty"; lowers the parameter's set flag.
    void FormatNode(NParam* param, XMLNode& element);
    // "min" and "max" in degrees for an angle parameter; nothing for other types.
    void FormatAsAngle(NParam* param, XMLNode& element);

    // The element "root" of the settings file at path, or an empty node. A file that
    // is there but cannot be read as a settings file is logged and kept aside as
    // path + ".bad" before a later save replaces it.
    XMLNode OpenRoot(const std::string& path);

    // A new document: the declaration "xml" with version "1.0".
    static XMLNode CreateDocument();
    // Puts the document in place of path as the kit writes it (byte-order mark,
    // declaration, tab indentation), so that either the old or the new file is whole
    // at every instant.
    static bool WriteDocument(const XMLNode& document, const std::string& path, std::string& error);
    // Raises the set flag of every parameter of the tree.
    static void MarkUnsaved(NSetupGroup* group);

private:
    template <typename Tree, typename Group>
    void WriteTree(XMLNode* parent, Group* group);
    template <typename Tree, typename Group>
    void ReadTree(XMLNode* element, Group* group);

    void Apply(NParam* param, XMLNode& element);

    std::string mPath;
};
