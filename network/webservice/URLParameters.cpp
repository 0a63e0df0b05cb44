/*
 * Turns an ordered parameter list into a query string or a JSON body, and searches it by name.
 * Both writers pass values through PercentEncoded: the query for every value, the JSON body only
 * where mEncode is set; names are never encoded.
 */
#include "network/webservice/URLParameters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Registered before main runs, under the list's own name.
[[maybe_unused]] const int sURLParametersListType = qRegisterMetaType<URLParametersList>("URLParametersList");

// The UTF-8 bytes, everything outside letters, digits and "-._~" as "%XX".
QString PercentEncoded(const QString& inValue)
{
    // fromLatin1 is enough because the encoded form is all ASCII; for example "a b&c" becomes
    // "a%20b%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(inValue));
}

}  // namespace

QString AppendURLParameters(const URLParametersList& inParameters, const QString& inBaseURL)
{
    if (inParameters.isEmpty())
        return inBaseURL;
    QStringList items;
    for (const URLParameter& parameter : inParameters)
        items.append(parameter.mName + QLatin1Char('=') + PercentEncoded(parameter.mValue));
    // Base "B" with (id, "7") and (q, "a b") gives "B?id=7&q=a%20b", keeping order and repeated
    // names.
    return inBaseURL + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

GBuffer URLParametersToJSON(const URLParametersList& inParameters)
{
    QJsonObject object;
    // For example (path, "a/b", true) is written as "a%2Fb", and with false as "a/b".
    for (const URLParameter& parameter : inParameters)
        object.insert(parameter.mName,
                      parameter.mEncode ? PercentEncoded(parameter.mValue) : parameter.mValue);
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return GBuffer(text.constData(), text.size());
}

QStringList GetURLParameterValues(const URLParametersList& inParameters, const QString& inName)
{
    QStringList values;
    for (const URLParameter& parameter : inParameters) {
        if (parameter.mName == inName)
            values.append(parameter.mValue);
    }
    return values;
}

bool HasURLParameter(const URLParametersList& inParameters, const QString& inName, const QString& inValue)
{
    for (const URLParameter& parameter : inParameters) {
        // Returns at the first match, so repeats change nothing; an empty list gives false.
        if (parameter.mName == inName && parameter.mValue == inValue)
            return true;
    }
    return false;
}
