/*
 * Connects the server's origin policy to a question for the user. The policy calls Ask with an
 * origin it does not admit, and Ask queues the prompter on this object's thread. The prompter's
 * answer reaches Answered, which gives the policy its verdict, stores an allowed origin and frees
 * the way for the next question. mAsking and mAsked are shared between the asking threads and the
 * GUI thread, always under mMutex.
 */
#include "helper/app/OriginConsent.h"

#include "helper/app/BrowserOrigin.h"
#include "helper/app/HelperSettings.h"

#include <QPointer>

namespace {

// What a browser sends for a page: "scheme://host" with a port that is not the scheme's default.
// Anything else ("null" for a sandboxed page or a local file, text of a program's own) is refused
// without a question.
bool IsWebPageOrigin(const QString& origin)
{
    return !origin.isEmpty() && BrowserOrigin(origin) == origin;
}

}  // namespace

OriginConsent::OriginConsent(std::vector<std::string> allowed, bool allowAny, OriginPrompter prompter,
                             TravokCommunication::ProcessLogWriter* logger)
    : mPrompter(std::move(prompter)),
      mLogger(logger),
      mPolicy(std::make_shared<OriginPolicy>(std::move(allowed), allowAny,
                                             [this](const std::string& origin) { Ask(origin); }))
{}

void OriginConsent::Ask(const std::string& origin)
{
    // Lowercased before every check, log line and store, so origins that differ only in letter
    // case share one question and one stored entry.
    const QString theOrigin = QString::fromStdString(origin).toLower();
    if (!IsWebPageOrigin(theOrigin))
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!MayAskLocked(theOrigin))
            return;
        mAsking = theOrigin;
        // Counted when the question opens, whatever its answer: an Unanswered or NoDisplay
        // question uses up one of the run's questions as well.
        ++mAsked;
    }
    QMetaObject::invokeMethod(
        this,
        [this, theOrigin] {
            LogInfo(QStringLiteral("Asking the user whether %1 may use the helper"), theOrigin);
            // The prompter may answer after this object is gone; the guard drops that answer.
            mPrompter(theOrigin, [self = QPointer<OriginConsent>(this), theOrigin](OriginAnswer answer) {
                if (self)
                    self->Answered(theOrigin, answer);
            });
        },
        Qt::QueuedConnection);
}

bool OriginConsent::MayAskLocked(const QString& origin)
{
    if (!mAsking.isEmpty())
        return false;
    // Example: the first five new origins get questions while mAsked goes from 0 to 4; the sixth
    // finds mAsked at 5 and stops the policy's asking.
    if (mAsked < kMaxQuestionsPerRun)
        return true;
    // The pages that wait for an answer learn that none will come.
    mPolicy->StopAsking();
    // Said once: a page can make up origins without end.
    if (!mToldEnoughAsked) {
        mToldEnoughAsked = true;
        LogInfo(QStringLiteral("Enough web pages were asked about in this run: %1 and later ones are refused "
                               "without a question"),
                origin);
    }
    return false;
}

void OriginConsent::Answered(const QString& origin, OriginAnswer answer)
{
    if (answer == OriginAnswer::Allow) {
        mPolicy->Allow(origin.toStdString());
        const QString notStored = HelperSettings::StoreAllowedOrigin(origin);
        if (notStored.isEmpty())
            LogInfo(QStringLiteral("The user allowed %1 to use the helper"), origin);
        else if (mLogger)
            mLogger->LogWarning(QStringLiteral("The user allowed %1 to use the helper, but %2: the choice is "
                                               "kept only until the helper ends")
                                    .arg(origin, notStored));
    } else if (answer == OriginAnswer::Deny) {
        LogInfo(QStringLiteral("The user denied %1 the use of the helper"), origin);
    } else if (answer == OriginAnswer::Unanswered) {
        LogInfo(
            QStringLiteral("Nobody answered whether %1 may use the helper: its question closed as the helper "
                           "ended"),
            origin);
    } else {
        LogInfo(QStringLiteral("No display to ask whether %1 may use the helper: it is refused"), origin);
    }
    // Unanswered is not refused, so that origin may be asked about again on its next call while
    // questions remain.
    if (answer == OriginAnswer::Deny || answer == OriginAnswer::NoDisplay)
        mPolicy->Refuse(origin.toStdString(), answer == OriginAnswer::Deny
                                                  ? OriginPolicy::Verdict::kDenied
                                                  : OriginPolicy::Verdict::kNotAsked);
    // Cleared last, after the policy holds the verdict, so no other question opens before this
    // one's answer is in place.
    std::lock_guard<std::mutex> lock(mMutex);
    mAsking.clear();
}

void OriginConsent::LogInfo(const QString& message, const QString& origin)
{
    if (mLogger)
        mLogger->LogInfo(message, origin);
}
