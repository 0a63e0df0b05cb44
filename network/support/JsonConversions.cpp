#include "network/support/JsonConversions.h"

#include "network/support/JsonNames.h"
#include "network/support/JsonNumbers.h"

#include <QJsonObject>
#include <QJsonParseError>

namespace {

std::optional<QJsonObject> JsonObjectOf(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

}  // namespace

QString VariantMapToJson(const QVariantMap& map, QJsonDocument::JsonFormat format)
{
    const QByteArray bytes = QJsonDocument::fromVariant(QVariant(map)).toJson(format);
    if (bytes.isNull())
        return QString();
    return QString::fromUtf8(bytes.constData());
}

QVariantMap JsonToVariantMap(const QString& text)
{
    // Looked at before Qt's reader reads the text: it loses the memory of an array or object that a
    // member of the same name replaces.
    const JsonNameLook names = LookAtJsonNames(text);
    if (names.refused || names.repeated)
        return QVariantMap();
    const std::optional<QJsonObject> object = JsonObjectOf(text.toUtf8());
    return object ? object->toVariantMap() : QVariantMap();
}

QVariantMap JsonToLastMembers(const QString& text, const QStringList& strictNames,
                              std::optional<QString>& outRepeated)
{
    // A number that a double cannot hold would make the reader refuse the whole text.
    const JsonLastMembers last = KeepLastJsonMembers(JsonWithNumbersADoubleHolds(text), strictNames);
    outRepeated = last.repeatedAtTheTop;
    if (last.refused || last.repeatedAtTheTop)
        return QVariantMap();
    // A replaced member that is none would have made the whole text none.
    for (const QByteArray& member : last.replaced) {
        if (!JsonObjectOf(member))
            return QVariantMap();
    }
    const std::optional<QJsonObject> object = JsonObjectOf(last.text);
    return object ? object->toVariantMap() : QVariantMap();
}
