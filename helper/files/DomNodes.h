#pragma once

#include <QDomNode>
#include <QXmlStreamWriter>

// Writes the node and its following siblings, elements with their attributes sorted by name (descending
// with inReverse) and text as characters; comments and other nodes are left out. No document start or
// end is written.
void WriteDomNodes(QDomNode inNode, bool inReverse, QXmlStreamWriter& ioWriter);
