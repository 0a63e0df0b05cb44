#include "network/webservice/ServiceAnswer.h"

#include "network/support/JsonConversions.h"
#include "network/support/QtConversions.h"
#include "network/webservice/ServiceAnswerStatus.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <QStringList>

#include <optional>
#include <stdexcept>

namespace {

// The members of an answer that the client and the job manager read: where one of them is named
// twice, which value counts would be a guess.
const QStringList kReadMembers = {TravokJSONKeys::kStatus, QStringLiteral("jobId"), QStringLiteral("data"),
                                  TravokJSONKeys::kError};

[[noreturn]] void FailReading(const QString& inText)
{
    throw std::runtime_error(inText.toUtf8().toStdString());
}

}  // namespace

void FailServiceRequest(const GBuffer& inAnswer, const QString& inFailure)
{
    if (!inAnswer.IsEmpty()) {
        std::optional<QString> repeated;
        const QString error = JsonToLastMembers(GBufferToQString(inAnswer), kReadMembers, repeated)
                                  .value(TravokJSONKeys::kError)
                                  .toString();
        if (!error.isEmpty())
            throw TravokServiceRefusal(error.toUtf8().toStdString());
    }
    FailReading(inFailure);
}

QVariantMap ReadServiceAnswer(int inCode, const QString& inReason, const GBuffer& inAnswer)
{
    if (!IsServiceAnswerStatus(inCode))
        FailServiceRequest(inAnswer, QStringLiteral("%1 %2").arg(inCode).arg(inReason).trimmed());
    if (inAnswer.IsEmpty())
        FailReading(QStringLiteral("Cannot get data from the Web Service: the response is empty"));
    std::optional<QString> repeated;
    const QVariantMap map = JsonToLastMembers(GBufferToQString(inAnswer), kReadMembers, repeated);
    if (repeated)
        FailReading(
            QStringLiteral("Failed to process data received from the Web Service: it names \"%1\" twice "
                           "in one object")
                .arg(*repeated));
    if (map.isEmpty())
        FailReading(QStringLiteral("Failed to process data received from the Web Service"));
    return map;
}
