#pragma once

#include "foundation/core/GBuffer.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One parameter of a web-service request URL or JSON body.
struct URLParameter {
    URLParameter() = default;
    URLParameter(const QString& inName, const QString& inValue, bool inEncode)
        : mName(inName), mValue(inValue), mEncode(inEncode)
    {}

    QString mName;  // written as it is
    QString mValue;
    // In a JSON body, true writes the value percent-encoded. In a URL every value is
    // percent-encoded whatever the flag says, so no value can change the query around it.
    bool mEncode = false;
};

// Parameters in order; names may repeat.
using URLParametersList = QList<URLParameter>;
Q_DECLARE_METATYPE(URLParametersList)

// The base URL followed by "?" and the parameters as name=value joined with "&"; the base URL
// unchanged when there are none.
QString AppendURLParameters(const URLParametersList& inParameters, const QString& inBaseURL);

// The parameters as a JSON object (a later parameter replaces an earlier one of the same name),
// in Qt's indented form, UTF-8.
GBuffer URLParametersToJSON(const URLParametersList& inParameters);

// The values of every parameter with exactly that name, in order.
QStringList GetURLParameterValues(const URLParametersList& inParameters, const QString& inName);
// True when a parameter has exactly that name and value.
bool HasURLParameter(const URLParametersList& inParameters, const QString& inName, const QString& inValue);
