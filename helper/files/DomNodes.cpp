/*
 * Writes a chain of DOM siblings into an XML stream writer, recursing into each element's children
 * so that the whole subtree below each sibling is written in document order.
 */
#include "helper/files/DomNodes.h"

#include <QDomNamedNodeMap>
#include <QMap>

void WriteDomNodes(QDomNode inNode, bool inReverse, QXmlStreamWriter& ioWriter)
{
    for (QDomNode node = inNode; !node.isNull(); node = node.nextSibling()) {
        if (node.isElement()) {
            const QDomElement element = node.toElement();
            ioWriter.writeStartElement(element.tagName());
            // A QMap keeps its keys sorted, so the attributes come out ordered by name whatever
            // order the DOM held them in.
            QMap<QString, QString> attributes;
            const QDomNamedNodeMap all = element.attributes();
            for (int i = 0; i < all.count(); ++i) {
                const QDomAttr attribute = all.item(i).toAttr();
                attributes.insert(attribute.name(), attribute.value());
            }
            if (inReverse) {
                // Walking back from constEnd gives the descending order; the decrement comes first
                // because the end lies past the last entry.
                for (auto it = attributes.constEnd(); it != attributes.constBegin();) {
                    --it;
                    ioWriter.writeAttribute(it.key(), it.value());
                }
            } else {
                for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
                    ioWriter.writeAttribute(it.key(), it.value());
            }
            WriteDomNodes(element.firstChild(), inReverse, ioWriter);
            ioWriter.writeEndElement();
        } else if (node.isText()) {
            ioWriter.writeCharacters(node.toText().data());
        }
    }
}
