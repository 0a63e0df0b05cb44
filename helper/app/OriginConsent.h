#pragma once

#include "helper/app/OriginQuestion.h"
#include "httpserver/server/OriginPolicy.h"
#include "network/support/ProcessLogWriter.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Lets the user decide once per origin whether web pages of that origin may use the helper. The
// requests of an origin that is not allowed are refused at once while the question is asked on the
// GUI thread, so that neither the server's I/O thread nor a worker waits for the user. One question
// is open at a time: other new origins are refused without one meanwhile and asked about when they
// call again, and at most kMaxQuestionsPerRun are asked about in a run. An allowed origin is
// admitted from then on and stored in the user's "AllowedOrigins"; a denied one, and one that nobody
// could be asked about (no display, enough questions), is refused without a new question until the
// helper starts again, with a text that says so.
// Lives on the GUI thread; its policy may be asked from any thread.
class OriginConsent : public QObject {
    Q_OBJECT

public:
    // The logger is not owned and may be null.
    OriginConsent(std::vector<std::string> allowed, bool allowAny, OriginPrompter prompter,
                  TravokCommunication::ProcessLogWriter* logger);

    // For the servers; it must not outlive this object while a server runs.
    std::shared_ptr<OriginPolicy> Policy() const { return mPolicy; }

    // Questions asked in one run at most: a page can make up origins without end.
    static constexpr std::size_t kMaxQuestionsPerRun = 5;

private:
    // Any thread: a question unless one is open, the origin was refused or enough were asked.
    void Ask(const std::string& origin);
    // Under mMutex.
    bool MayAskLocked(const QString& origin);
    void Answered(const QString& origin, OriginAnswer answer);
    void LogInfo(const QString& message, const QString& origin);

    const OriginPrompter mPrompter;
    TravokCommunication::ProcessLogWriter* const mLogger;
    const std::shared_ptr<OriginPolicy> mPolicy;
    std::mutex mMutex;
    // Under mMutex.
    QString mAsking;  // the origin of the open question, empty when none is open
    std::size_t mAsked = 0;
    bool mToldEnoughAsked = false;
};
