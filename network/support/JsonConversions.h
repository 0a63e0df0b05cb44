#pragma once

#include <QJsonDocument>
#include <QString>
#include <QVariantMap>

// The map as JSON text in the given format; a null QString when the conversion gives nothing.
QString VariantMapToJson(const QVariantMap& map, QJsonDocument::JsonFormat format);

// The members of a JSON object; an empty map for anything that is not a valid JSON object, and for
// one that names a member twice in one object (JsonNames.h): which of the two values counts would
// be the reader's choice, and Qt's reader loses the memory of a replaced array or object.
QVariantMap JsonToVariantMap(const QString& text);
