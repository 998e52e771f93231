#pragma once

#include <memory>
#include <string>

namespace pugi {
class xml_document;
class xml_node_struct;
} // namespace pugi

// The small XML kit every XML file of the system goes through, over pugixml.
//
// Its leniencies are relied on by the stored files: a document opens at its XML
// declaration (no declaration, no document), may hold several top-level elements
// (the dynamic setup files put "crc" after "root"), matches element and attribute
// names without regard to case (first match wins), and hands out texts without
// white space at their ends. Files are written in UTF-8 with a byte-order mark,
// indented with tabs.
//
// A node is a handle: copies refer to the same element of the same document, and
// the document lives while any handle to it does. An empty node answers every
// lookup with another empty node.
class XMLNode {
public:
    XMLNode() = default;

    // The top of a document read from a file: its declaration, whose children are
    // the top-level elements. Missing, empty, unparsable or declaration-less files
    // give an empty node. A file cut short keeps the elements read so far.
    static XMLNode openFileHelper(const std::string& path);
    static XMLNode parseString(const std::string& text);
    // A new document whose top is the declaration "xml"; give it "version" (and
    // "encoding" where the format wants one) with addAttribute.
    static XMLNode createXMLTopNode();

    bool isEmpty() const;
    std::string getName() const;

    int nChildNode() const;
    int nChildNode(const char* name) const;
    XMLNode getChildNode(int index) const;
    XMLNode getChildNode(const char* name, int index = 0) const;
    // The first child element of that name whose attribute has that value (both
    // matched without regard to case).
    XMLNode getChildNodeWithAttribute(const char* name, const char* attributeName, const char* attributeValue) const;

    // nullptr when the attribute is missing.
    const char* getAttribute(const char* name) const;
    bool isAttributeSet(const char* name) const { return getAttribute(name) != nullptr; }

    int nText() const;
    // The i-th text, trimmed; "" when there is none.
    std::string getText(int index = 0) const;

    XMLNode addChild(const char* name);
    void addAttribute(const char* name, const char* value);
    void addText(const char* text);

    // 0 on success, an error code otherwise. Writes the whole document.
    int writeToFile(const std::string& path) const;
    std::string createXMLString() const;

private:
    XMLNode(std::shared_ptr<pugi::xml_document> document, pugi::xml_node_struct* node, bool isTop);

    pugi::xml_node_struct* attributeHolder() const;

    std::shared_ptr<pugi::xml_document> mDocument;
    pugi::xml_node_struct* mNode = nullptr;
    bool mIsTop = false;
};
