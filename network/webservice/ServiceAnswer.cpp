#include "network/webservice/ServiceAnswer.h"

#include "network/support/JsonConversions.h"
#include "network/support/JsonNames.h"
#include "network/support/QtConversions.h"
#include "network/webservice/ServiceAnswerStatus.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <optional>
#include <stdexcept>

namespace {

[[noreturn]] void FailReading(const QString& inText)
{
    throw std::runtime_error(inText.toUtf8().toStdString());
}

}  // namespace

void FailServiceRequest(const GBuffer& inAnswer, const QString& inFailure)
{
    if (!inAnswer.IsEmpty()) {
        const QString error =
            JsonToVariantMap(GBufferToQString(inAnswer)).value(TravokJSONKeys::kError).toString();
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
    const QString text = GBufferToQString(inAnswer);
    const QVariantMap map = JsonToVariantMap(text);
    if (!map.isEmpty())
        return map;
    // Which of two values of one name counts would be the reader's choice: such an answer says
    // nothing for sure.
    if (const std::optional<QString> repeated = JsonNameRepeatedInAnObject(text))
        FailReading(
            QStringLiteral("Failed to process data received from the Web Service: it names \"%1\" twice "
                           "in one object")
                .arg(*repeated));
    FailReading(QStringLiteral("Failed to process data received from the Web Service"));
}
