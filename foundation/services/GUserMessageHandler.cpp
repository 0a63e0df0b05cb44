#include "foundation/services/GUserMessageHandler.h"

#include "foundation/services/GUserMessage.h"

#include <memory>

namespace {

GUserMessageHandler* gUserMessageHandler = nullptr;

}  // namespace

GUserMessageHandler::ErrorMessageObject::ErrorMessageObject(const GString& inMessage,
                                                            const GString& inExplanation)
    : mMessage(inMessage), mExplanation(inExplanation)
{}

void GUserMessageHandler::ErrorMessageObject::Execute()
{
    GUserMessage::GetInstance()->ShowError(mMessage, mExplanation);
}

GUserMessageHandler::~GUserMessageHandler()
{
    PUNIXMutexLocker locker(mQueueLock);
    for (int32 index = mQueue.GetCount() - 1; index >= 0; --index)
        delete mQueue[index];
    mQueue.RemoveAll();
}

void GUserMessageHandler::CreateInstance()
{
    delete gUserMessageHandler;
    gUserMessageHandler = new GUserMessageHandler;
}

void GUserMessageHandler::DeleteInstance()
{
    delete gUserMessageHandler;
    gUserMessageHandler = nullptr;
}

GUserMessageHandler* GUserMessageHandler::GetInstance()
{
    return gUserMessageHandler;
}

// Subscribing happens outside the queue lock, so posting never waits for a delivery.
void GUserMessageHandler::Post(GAutoPtr<GCommand>& ioCommand)
{
    int32 queuedBefore = 0;
    {
        PUNIXMutexLocker locker(mQueueLock);
        queuedBefore = mQueue.GetCount();
        std::unique_ptr<GCommand> command(ioCommand.Release());
        mQueue.Append(command.get());
        command.release();
    }
    if (queuedBefore == 0)
        Subscribe(GMessageID::kIdle);
}

void GUserMessageHandler::PostError(const GString& inMessage, const GString& inExplanation)
{
    GAutoPtr<GCommand> command(new ErrorMessageObject(inMessage, inExplanation));
    Post(command);
}

// Commands posted while others run are executed in the same pass; a failing command
// leaves the rest queued for the next message.
void GUserMessageHandler::Receive(int32 inMessageID, const GEmptyMessage&)
{
    if (inMessageID != GMessageID::kIdle)
        return;
    while (GCommand* next = TakeNext()) {
        std::unique_ptr<GCommand> command(next);
        command->Execute();
    }
}

GCommand* GUserMessageHandler::TakeNext()
{
    PUNIXMutexLocker locker(mQueueLock);
    if (mQueue.IsEmpty()) {
        Unsubscribe(GMessageID::kIdle);
        return nullptr;
    }
    GCommand* command = mQueue[0];
    mQueue.RemoveAt(0);
    return command;
}
