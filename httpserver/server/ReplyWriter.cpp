/*
 * Builds the body of error replies: a compact JSON object holding the error text and a false
 * status.
 */
#include "httpserver/server/ReplyWriter.h"

#include "network/support/JsonConversions.h"

namespace ReplyWriter {

std::string JsonError(const std::string& error)
{
    const QVariantMap reply{{"error", QString::fromStdString(error)}, {"status", false}};
    return VariantMapToJson(reply, QJsonDocument::Compact).toStdString();
}

}  // namespace ReplyWriter
