/*
 * Implements the XML handles on pugixml. Each handle shares ownership of the document and points
 * at one node; a null node yields no children or attributes, which is why most lookups need no
 * check of their own. Parsing and createXMLTopNode produce a top handle on the document node, from
 * which lookups and additions hand out element handles. Saving serialises the whole document,
 * whichever handle it is called on.
 */
#include "utils/XMLNode.h"

#include "utils/NFileReader.h"
#include "utils/NFileWriter.h"

#include <pugixml.hpp>

#include <cstring>
#include <sstream>
#include <strings.h>

namespace {

// Null matches nothing, not even another null, so a missing attribute can never satisfy a search.
bool SameName(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

std::string Trim(const char* text)
{
    static const char* const blanks = " \t\r\n";
    std::string value(text != nullptr ? text : "");
    // "\n  Total \n" becomes "Total", and inner blanks stay. Without the npos check, substr would
    // throw for a text of blanks alone.
    const size_t first = value.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = value.find_last_not_of(blanks);
    return value.substr(first, last - first + 1);
}

// nText and getText both rely on this test, so every index below nText() yields a non-blank text.
bool IsText(const pugi::xml_node& node)
{
    return (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) && !Trim(node.value()).empty();
}

// pugixml drops the declaration by default; without parse_declaration, parseString would turn away
// every document.
constexpr unsigned PARSE_OPTIONS = pugi::parse_default | pugi::parse_declaration;
constexpr unsigned WRITE_OPTIONS = pugi::format_indent | pugi::format_write_bom;

} // namespace

XMLNode::XMLNode(std::shared_ptr<pugi::xml_document> document, pugi::xml_node_struct* node, bool isTop)
    : mDocument(std::move(document)), mNode(node), mIsTop(isTop)
{
}

XMLNode XMLNode::parseString(const std::string& text)
{
    auto document = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result = document->load_buffer(text.data(), text.size(), PARSE_OPTIONS);
    // A document cut short (the error lies at its very end: missing end tags) keeps
    // what was read; a syntax error inside the document leaves nothing.
    const bool cutShort = result.offset + 1 >= static_cast<ptrdiff_t>(text.size());
    // With 100 bytes, an error at offset 99 or later keeps the document, while one at offset 50
    // drops it. An empty text passes here and is refused below for want of a declaration.
    if (!result && !cutShort) {
        return {};
    }
    pugi::xml_node first = document->first_child();
    while (first && first.type() != pugi::node_declaration && first.type() != pugi::node_element) {
        first = first.next_sibling();
    }
    if (!first || first.type() != pugi::node_declaration) {
        return {};
    }
    // Copies only the node handle, not the tree; the shared pointer passed along keeps the tree
    // alive.
    pugi::xml_node top = *document;
    return XMLNode(document, top.internal_object(), true);
}

XMLNode XMLNode::openFileHelper(const std::string& path)
{
    std::string content;
    if (!NFileReader::ReadWhole(path, content)) {
        return {};
    }
    return parseString(content);
}

XMLNode XMLNode::createXMLTopNode()
{
    auto document = std::make_shared<pugi::xml_document>();
    document->append_child(pugi::node_declaration).set_name("xml");
    pugi::xml_node top = *document;
    return XMLNode(document, top.internal_object(), true);
}

bool XMLNode::isEmpty() const
{
    return mNode == nullptr;
}

std::string XMLNode::getName() const
{
    if (mNode == nullptr) {
        return {};
    }
    // The document node has no name of its own in pugixml, so the top answers with a fixed one.
    return mIsTop ? "xml" : pugi::xml_node(mNode).name();
}

int XMLNode::nChildNode() const
{
    return nChildNode(nullptr);
}

int XMLNode::nChildNode(const char* name) const
{
    int count = 0;
    for (pugi::xml_node child : pugi::xml_node(mNode).children()) {
        if (child.type() == pugi::node_element && (name == nullptr || SameName(child.name(), name))) {
            ++count;
        }
    }
    return count;
}

XMLNode XMLNode::getChildNode(int index) const
{
    int seen = 0;
    for (pugi::xml_node child : pugi::xml_node(mNode).children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        // Only elements advance the count, so text between them does not shift the index. A
        // negative or too large index ends in the empty node.
        if (seen++ == index) {
            return XMLNode(mDocument, child.internal_object(), false);
        }
    }
    return {};
}

XMLNode XMLNode::getChildNode(const char* name, int index) const
{
    int seen = 0;
    for (pugi::xml_node child : pugi::xml_node(mNode).children()) {
        if (child.type() != pugi::node_element || !SameName(child.name(), name)) {
            continue;
        }
        // The index counts matching names only: index 1 is the second element of that name,
        // whatever stands between.
        if (seen++ == index) {
            return XMLNode(mDocument, child.internal_object(), false);
        }
    }
    return {};
}

XMLNode XMLNode::getChildNodeWithAttribute(const char* name, const char* attributeName,
                                           const char* attributeValue) const
{
    for (pugi::xml_node child : pugi::xml_node(mNode).children()) {
        if (child.type() != pugi::node_element || !SameName(child.name(), name)) {
            continue;
        }
        const XMLNode candidate(mDocument, child.internal_object(), false);
        if (SameName(candidate.getAttribute(attributeName), attributeValue)) {
            return candidate;
        }
    }
    return {};
}

// A document node cannot carry attributes, so those of the top live in its declaration child.
// Everything that reads or adds attributes must go through here.
pugi::xml_node_struct* XMLNode::attributeHolder() const
{
    if (!mIsTop) {
        return mNode;
    }
    for (pugi::xml_node child : pugi::xml_node(mNode).children()) {
        if (child.type() == pugi::node_declaration) {
            return child.internal_object();
        }
    }
    return nullptr;
}

// The pointer belongs to the document: copy the value if it must outlive the last handle.
const char* XMLNode::getAttribute(const char* name) const
{
    for (pugi::xml_attribute attribute : pugi::xml_node(attributeHolder()).attributes()) {
        if (SameName(attribute.name(), name)) {
            return attribute.value();
        }
    }
    return nullptr;
}

// Child elements split the text: a<b/>c counts as 2.
int XMLNode::nText() const
{
    int count = 0;
    for (pugi::xml_node child : pugi::xml_node(mNode).children()) {
        if (IsText(child)) {
            ++count;
        }
    }
    return count;
}

std::string XMLNode::getText(int index) const
{
    int seen = 0;
    for (pugi::xml_node child : pugi::xml_node(mNode).children()) {
        if (IsText(child) && seen++ == index) {
            return Trim(child.value());
        }
    }
    return {};
}

XMLNode XMLNode::addChild(const char* name)
{
    if (mNode == nullptr) {
        return {};
    }
    // Children are appended, so the order of calls is the order in the file.
    pugi::xml_node child = pugi::xml_node(mNode).append_child(pugi::node_element);
    child.set_name(name);
    return XMLNode(mDocument, child.internal_object(), false);
}

void XMLNode::addAttribute(const char* name, const char* value)
{
    pugi::xml_node holder(attributeHolder());
    if (holder) {
        // Appends without looking for an attribute of the same name, so add each name once;
        // getAttribute would return the first.
        holder.append_attribute(name).set_value(value != nullptr ? value : "");
    }
}

void XMLNode::addText(const char* text)
{
    // Text is not allowed outside an element, so the top ignores it. Characters such as & are
    // stored as given and escaped on saving.
    if (mNode != nullptr && !mIsTop) {
        pugi::xml_node(mNode).append_child(pugi::node_pcdata).set_value(text != nullptr ? text : "");
    }
}

int XMLNode::writeToFile(const std::string& path) const
{
    // 1 means the handle has no document, 2 that the file could not be written.
    if (!mDocument) {
        return 1;
    }
    std::ostringstream text;
    mDocument->save(text, "\t", WRITE_OPTIONS, pugi::encoding_utf8);
    return NFileWriter::WriteWhole(path, text.str()) ? 0 : 2;
}

std::string XMLNode::createXMLString() const
{
    if (!mDocument) {
        return {};
    }
    std::ostringstream out;
    // Unlike writeToFile, this leaves out the byte-order mark.
    mDocument->save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}
