/*
 * Checks XMLNode as a reader, a builder and a writer of whole documents. Parsing is tested from
 * strings, including ones that are broken, cut short or have several top-level elements. The
 * writing tests build a tree from a top node, save it and compare the file byte for byte or read
 * it back. Failure shows as an empty node when reading and as a non-zero result when writing, so
 * no test expects an exception.
 */
#include "utils/XMLNode.h"

#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using ZandorTest::ReadFile;

TEST(XMLNodeTest, LookupsIgnoreCaseAndTakeTheFirstMatch)
{
    // The first and third items have ids that differ only in case, so a lookup by attribute must
    // settle on the earlier one.
    const XMLNode top = XMLNode::parseString("<?xml version=\"1.0\"?>\n"
                                             "<Root><item ID=\"One\">  first \n</item><ITEM id=\"two\">second</ITEM>"
                                             "<item id=\"one\">shadowed</item></Root>");
    ASSERT_FALSE(top.isEmpty());
    const XMLNode root = top.getChildNode("root");
    EXPECT_EQ(root.getName(), "Root");
    EXPECT_EQ(root.nChildNode("item"), 3);
    EXPECT_EQ(root.getChildNode("item").getText(), "first");
    // The index is zero-based and counts the children whose name matches, here the upper-case
    // ITEM.
    EXPECT_EQ(root.getChildNode("item", 1).getText(), "second");
    EXPECT_EQ(root.getChildNodeWithAttribute("item", "id", "ONE").getText(), "first");
    EXPECT_STREQ(root.getChildNode("Item").getAttribute("id"), "One");
    EXPECT_EQ(root.getChildNode("item").getAttribute("missing"), nullptr);
    // A missing child is an empty node that can itself be searched, so a chain of lookups needs no
    // check at each step.
    EXPECT_TRUE(root.getChildNode("nothing").getChildNode("deeper").isEmpty());
}

TEST(XMLNodeTest, DocumentWithoutDeclarationOrBrokenReadsEmpty)
{
    // This is well-formed XML, so the absent declaration alone makes it empty.
    EXPECT_TRUE(XMLNode::parseString("<root/>").isEmpty());
    EXPECT_TRUE(XMLNode::parseString("").isEmpty());
    EXPECT_TRUE(XMLNode::parseString("<?xml version=\"1.0\"?><root><a></b></root>").isEmpty());
    EXPECT_TRUE(XMLNode::openFileHelper("/nonexistent/file.xml").isEmpty());
}

TEST(XMLNodeTest, DocumentCutShortKeepsWhatWasRead)
{
    // Only the root is left open; both of its children are complete and must survive.
    const XMLNode top = XMLNode::parseString("<?xml version=\"1.0\"?><root><a>1</a><b>2</b>");
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.getChildNode("root").getChildNode("b").getText(), "2");
}

TEST(XMLNodeTest, TwoTopLevelElementsAreKept)
{
    // A byte order mark comes before the declaration, and neither adds to the child count of 2.
    const XMLNode top = XMLNode::parseString("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root><x>1</x></root>\n<crc>42</crc>\n");
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.nChildNode(), 2);
    EXPECT_EQ(top.getChildNode("crc").getText(), "42");
    EXPECT_EQ(top.getChildNode(0).getName(), "root");
}

TEST(XMLNodeTest, WrittenFileHasBomDeclarationTabsAndEscapes)
{
    const ZandorTest::ScratchDir scratch;
    XMLNode top = XMLNode::createXMLTopNode();
    // Attributes of the top node are written as those of the XML declaration.
    top.addAttribute("version", "1.0");
    XMLNode root = top.addChild("root");
    XMLNode group = root.addChild("group");
    XMLNode count = group.addChild("Count");
    count.addAttribute("valid", "yes");
    count.addAttribute("note", "a<b & \"c\"");
    count.addText("5 < 6");
    top.addChild("crc").addText("1133");
    ASSERT_EQ(top.writeToFile("out.xml"), 0);

    // The tabs follow the depth, with none for the two top-level elements. An element that holds
    // only text stays on one line, since added white space would become part of its content.
    EXPECT_EQ(ReadFile("out.xml"), "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
                                   "<root>\n"
                                   "\t<group>\n"
                                   "\t\t<Count valid=\"yes\" note=\"a&lt;b &amp; &quot;c&quot;\">5 &lt; 6</Count>\n"
                                   "\t</group>\n"
                                   "</root>\n"
                                   "<crc>1133</crc>\n");
    // Reading back proves that the escapes are undone as well as written.
    const XMLNode back = XMLNode::openFileHelper("out.xml");
    EXPECT_EQ(back.getChildNode("root").getChildNode("group").getChildNode("count").getText(), "5 < 6");
    EXPECT_STREQ(back.getAttribute("version"), "1.0");
}

// The program's XML files are read and written only as plain files at their names: a
// link is neither read nor written through, and a FIFO neither holds the reader nor
// the writer.
TEST(XMLNodeTest, FilesAreReadAndWrittenOnlyAsPlainFiles)
{
    ZandorTest::ScratchDir scratch;
    const std::string document = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root>\n\t<a>1</a>\n</root>\n";
    std::ofstream("elsewhere.xml", std::ios::binary) << document;
    fs::create_symlink(fs::absolute("elsewhere.xml"), "link.xml");
    // Opening a FIFO normally blocks until its other end is opened, so a careless open would hang
    // this test instead of failing it.
    ASSERT_EQ(::mkfifo("fifo.xml", 0600), 0);
    // The same document reads well under its own name, so the refusals below come from the kind of
    // file and not from its content.
    EXPECT_FALSE(XMLNode::openFileHelper("elsewhere.xml").isEmpty());
    XMLNode top = XMLNode::createXMLTopNode();
    top.addAttribute("version", "1.0");
    top.addChild("root").addChild("b");
    for (const char* path : {"link.xml", "fifo.xml"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(XMLNode::openFileHelper(path).isEmpty());
        EXPECT_NE(top.writeToFile(path), 0);
    }
    // The link's target must be unchanged, and the FIFO must not have been replaced by a regular
    // file.
    EXPECT_EQ(ReadFile("elsewhere.xml"), document);
    EXPECT_TRUE(fs::is_fifo("fifo.xml"));
}

TEST(XMLNodeTest, WriteToUnwritablePlaceReportsAnError)
{
    XMLNode top = XMLNode::createXMLTopNode();
    top.addChild("root");
    EXPECT_NE(top.writeToFile("/nonexistent/folder/out.xml"), 0);
}

} // namespace
