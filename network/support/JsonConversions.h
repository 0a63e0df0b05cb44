#pragma once

#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The map as JSON text in the given format; a null QString when the conversion gives nothing.
QString VariantMapToJson(const QVariantMap& map, QJsonDocument::JsonFormat format);

// The members of a JSON object; an empty map for anything that is not a valid JSON object, and for
// one that names a member twice in one object (JsonNames.h): which of the two values counts would
// be the reader's choice.
QVariantMap JsonToVariantMap(const QString& text);

// The members of a JSON object as a browser reads them: of the members of one name in one object
// the last counts, also inside arrays and objects. Only a name of strictNames that the object at the
// top holds twice has no value that counts: the text gives no members then, and outRepeated names
// it. A number that a double cannot hold is read as the nearest one that it holds
// (JsonWithNumbersADoubleHolds), so that it leaves the rest readable. An empty map for anything that
// is not a valid JSON object.
QVariantMap JsonToLastMembers(const QString& text, const QStringList& strictNames,
                              std::optional<QString>& outRepeated);
