/*
 * Keeps the per-handle bookkeeping for components derived from Component. Succeed and Fail record
 * the last error code and text and return the code, so an operation can end with return Fail(...).
 * RaiseEvent passes an event's values to the user's callback while an EventDelivery marks them as
 * current on this thread, so texts written back land in them. Configure forwards to Settings and
 * records the result.
 */
#include "platform/ipworks/KitComponent.h"

namespace IPWorksKit {

Component::Component(const ComponentSetup& inSetup)
    : mName(inSetup.name), mCallback(inSetup.callback), mContext(inSetup.context)
{}

Component::~Component() = default;

int Component::Succeed()
{
    mLastErrorCode = IPWORKS_OK;
    mLastErrorText.clear();
    return IPWORKS_OK;
}

int Component::Fail(int inCode, const std::string& inText)
{
    mLastErrorCode = inCode;
    mLastErrorText = inText;
    return inCode;
}

int Component::RaiseEvent(int inId, EventValues& ioValues)
{
    // Without a callback every event answers 0, so no operation is ever aborted by an event.
    if (mCallback == nullptr)
        return 0;
    EventDelivery delivery(ioValues);
    return mCallback(mContext, inId, ioValues.Count(), ioValues.Values(), ioValues.Lengths(), nullptr);
}

int Component::FailAbortedByEvent()
{
    return Fail(IPWORKS_ERROR_ABORTED_BY_EVENT, mName + ": the operation was aborted by an event handler");
}

int Component::Configure(const std::string& inText, std::string& outAnswer)
{
    std::string error;
    const int result = mSettings.Apply(inText, outAnswer, error);
    return result == IPWORKS_OK ? Succeed() : Fail(result, mName + ": " + error);
}

// The returned pointer stays valid only until the next ReturnText on this component replaces the
// string.
const char* Component::ReturnText(std::string inText)
{
    mReturnedText = std::move(inText);
    return mReturnedText.c_str();
}

int Component::RefuseProperty(int inNumber)
{
    return Fail(IPWORKS_ERROR_UNKNOWN_PROPERTY, mName + ": unknown property " + std::to_string(inNumber));
}

int Component::RefuseMethod(int inNumber)
{
    return Fail(IPWORKS_ERROR_UNKNOWN_METHOD, mName + ": unknown method " + std::to_string(inNumber));
}

}  // namespace IPWorksKit
