#include "helper/jobs/UIProxy.h"

#include "helper/jobs/UIOpener.h"

#include <QThread>

#include <mutex>

UIProxy::UIProxy(UIOpener* opener) : mOpener(opener), mState(opener ? opener->SharedState() : nullptr) {}

UIProxy::~UIProxy() = default;

QStringList UIProxy::Exec(bool jobFolder, const QString& acceptFileTypes)
{
    if (!mOpener)
        return {};
    std::unique_lock<std::mutex> theTurn(mState->turn, std::defer_lock);
    if (mOpener->thread() == QThread::currentThread()) {
        // The opener's own thread must not wait for a turn that only it could end.
        if (!theTurn.try_lock())
            return {};
    } else {
        theTurn.lock();
    }
    return ExecInTurn(jobFolder, acceptFileTypes);
}

QStringList UIProxy::ExecInTurn(bool jobFolder, const QString& acceptFileTypes)
{
    UIOpener* theOpener = mOpener;
    if (!theOpener)
        return {};
    // Only the proxy in turn hears the answer.
    disconnect(theOpener, &UIOpener::JobSelected, nullptr, nullptr);
    const QMetaObject::Connection theRequest =
        connect(this, &UIProxy::SelectJobSignal, theOpener, &UIOpener::SelectJob);
    const QMetaObject::Connection theAnswer =
        connect(theOpener, &UIOpener::JobSelected, this, &UIProxy::JobSelected);
    // Queued to this thread, where the wait runs.
    const QMetaObject::Connection theEnd = connect(
        theOpener, &QObject::destroyed, this, [this] { mLoop.exit(1); }, Qt::QueuedConnection);

    mAnswered = false;
    mPaths.clear();
    // Checked once the answer is connected: a close from now on reaches this wait.
    if (!mState->closed)
        emit SelectJobSignal(jobFolder, acceptFileTypes);
    else
        mAnswered = true;
    // On the opener's own thread the answer has already come.
    if (!mAnswered && mOpener)
        mLoop.exec(QEventLoop::ExcludeUserInputEvents);

    disconnect(theRequest);
    disconnect(theAnswer);
    disconnect(theEnd);
    return mPaths;
}

void UIProxy::JobSelected(QStringList inJobPaths)
{
    mPaths = inJobPaths;
    mAnswered = true;
    mLoop.exit(0);
}
