/*
 * Checks that WriteDomNodes writes elements, attributes and text, dropping comments and processing
 * instructions and merging CDATA into the text, with attributes ordered by its flag.
 */
#include "helper/files/DomNodes.h"

#include <QDomDocument>

#include <gtest/gtest.h>

TEST(DomNodes, WritesElementsWithSortedAttributesAndText)
{
    QDomDocument document;
    ASSERT_TRUE(document.setContent(
        QStringLiteral("<r b='2' a='1' B='3'><!-- gone --><c z='x'>t<![CDATA[u]]></c><?pi x?><d/></r>")));
    for (bool reverse : {false, true}) {
        QString out;
        QXmlStreamWriter writer(&out);
        WriteDomNodes(document.documentElement(), reverse, writer);
        // With reverse false, attributes sort by code point, so upper-case "B" comes before "a";
        // with it true they come as b, a, B.
        EXPECT_EQ(out, reverse ? QStringLiteral("<r b=\"2\" a=\"1\" B=\"3\"><c z=\"x\">tu</c><d/></r>")
                               : QStringLiteral("<r B=\"3\" a=\"1\" b=\"2\"><c z=\"x\">tu</c><d/></r>"));
    }
}
