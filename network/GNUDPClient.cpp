#include "network/GNUDPClient.h"

#include "foundation/services/PMacSystemAnswers.h"
#include "network/GNFactory.h"
#include "network/GNRingMessage.h"
#include "network/GNetworkMessage.h"

GNUDPClient::GNUDPClient(int inLocalPort, const GBuffer& inRemoteHost, int inRemotePort,
                         uint32 inDurationSeconds, GNUDPClientListener* inListener)
    : mDurationSeconds(inDurationSeconds),
      mImplementation(GNFactory::GetInstance()->CreateUDPClient(this, inLocalPort, inRemoteHost, inRemotePort,
                                                                inListener))
{}

GNUDPClient::~GNUDPClient()
{
    Stop();
}

bool GNUDPClient::Start(const GNetworkMessage& inMessage)
{
    if (mRunning)
        return false;
    mMessage = GNFormatRingMessage(inMessage);
    return Start();
}

bool GNUDPClient::Start()
{
    if (mRunning || !mImplementation->Open())
        return false;
    mStopRequested = false;
    mStartTime = std::time(nullptr);
    mRunning = true;
    try {
        Launch();
    } catch (...) {
        // No loop will run to end the exchange: end it here so that Stop does not wait for it.
        mRunning = false;
        mImplementation->Close();
        throw;
    }
    return true;
}

bool GNUDPClient::IsActive()
{
    return mImplementation->IsActive();
}

void GNUDPClient::Stop()
{
    mStopRequested = true;
    while (mRunning)
        PMacSleepMilliseconds(kStopPollMilliseconds);
    mImplementation->Close();
}

void GNUDPClient::Run()
{
    try {
        RunPasses();
    } catch (...) {
        // A listener's failure ends the exchange; nothing may leave a detached thread.
    }
    mImplementation->Close();
    mRunning = false;  // the last touch of this object: Stop and the destructor wait for it
}

void GNUDPClient::RunPasses()
{
    const std::time_t end = mStartTime + static_cast<std::time_t>(mDurationSeconds);
    std::time_t now = std::time(nullptr);
    bool first = true;
    std::time_t previous = now;
    while (!mStopRequested && now < end) {
        if (first || now != previous)
            mImplementation->Send(mMessage.GetData(), mMessage.GetLength());
        mImplementation->ProcessEvents();
        first = false;
        previous = now;
        if (!mStopRequested)
            PMacSleepMilliseconds(kPassWaitMilliseconds);
        now = std::time(nullptr);
    }
}
