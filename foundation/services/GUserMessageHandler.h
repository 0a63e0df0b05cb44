#pragma once

#include "foundation/core/GAutoPtr.h"
#include "foundation/core/GCommand.h"
#include "foundation/core/GReceiver.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/PUNIXMutexImp.h"

// Queues commands from any thread and executes them, oldest first, when the idle
// message (100) arrives on the thread that pumps the library's messages.
class GUserMessageHandler : private GReceiver<GEmptyMessage> {
public:
    // Shows an error through the installed GUserMessage.
    class ErrorMessageObject : public GCommand {
    public:
        ErrorMessageObject(const GString& inMessage, const GString& inExplanation);
        void Execute() override;

    private:
        GString mMessage;
        GString mExplanation;
    };

    GUserMessageHandler() = default;
    // Deletes the commands still queued without executing them.
    ~GUserMessageHandler() override;

    static void CreateInstance();
    static void DeleteInstance();
    static GUserMessageHandler* GetInstance();

    // Takes the command over from the holder and queues it.
    void Post(GAutoPtr<GCommand>& ioCommand);
    void PostError(const GString& inMessage, const GString& inExplanation);

    void Receive(int32 inMessageID, const GEmptyMessage& inMessage) override;

private:
    // The oldest queued command, taken off the queue; null (and unsubscribed) when it is empty.
    GCommand* TakeNext();

    PUNIXMutexImp mQueueLock;
    GTable<GCommand*> mQueue;
};
