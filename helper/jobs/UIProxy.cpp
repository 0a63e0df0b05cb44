#include "helper/jobs/UIProxy.h"

#include "helper/jobs/UIOpener.h"

#include <mutex>

UIProxy::UIProxy(UIOpener* opener) : mOpener(opener), mState(opener ? opener->SharedState() : nullptr) {}

UIProxy::~UIProxy() = default;

PickerBusy::PickerBusy()
    : std::runtime_error("Another file dialog of Travok_Helper is open: close it, then select again.")
{}

QStringList UIProxy::Exec(bool jobFolder, const QString& acceptFileTypes)
{
    if (!mOpener)
        return {};
    // Nobody waits for a turn: a waiting pick would hold its thread, a worker of the server, for as
    // long as the user leaves the open dialog, and the opener's own thread could never end the turn.
    std::unique_lock<std::mutex> theTurn(mState->turn, std::try_to_lock);
    if (!theTurn.owns_lock())
        throw PickerBusy();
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
