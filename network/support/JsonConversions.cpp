#include "network/support/JsonConversions.h"

#include "network/support/JsonNames.h"

#include <QJsonObject>
#include <QJsonParseError>

QString VariantMapToJson(const QVariantMap& map, QJsonDocument::JsonFormat format)
{
    const QByteArray bytes = QJsonDocument::fromVariant(QVariant(map)).toJson(format);
    if (bytes.isNull())
        return QString();
    return QString::fromUtf8(bytes.constData());
}

QVariantMap JsonToVariantMap(const QString& text)
{
    if (JsonNameRepeatedInAnObject(text))
        return QVariantMap();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QVariantMap();
    return document.object().toVariantMap();
}
