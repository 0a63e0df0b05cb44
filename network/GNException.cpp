/*
 * Builds network failures whose message starts from the failure id; each argument text is also
 * kept as a detail, so GetMessage and GetDetails report the same inputs.
 */
#include "network/GNException.h"

GNException::GNException(int32 inID) : GException(inID), mMessage(inID) {}

GNException::GNException(int32 inID, const GString& inFirst, const GString& inSecond)
    : GException(inID), mMessage(inID)
{
    mMessage.AddString(inFirst);
    mDetails.Append(inFirst);
    // An empty second text adds neither argument %2 nor a second detail.
    if (!inSecond.IsEmpty()) {
        mMessage.AddString(inSecond);
        mDetails.Append(inSecond);
    }
}

GNException GNException::WithReason(int32 inID, const GString& inReason)
{
    GNException failure(inID);
    // Replaces the id-based message with a two-argument pattern whose first argument is the id's
    // text.
    failure.mMessage = GMessageText(GString("%1: %2"));
    failure.mMessage.AddStringID(inID);
    failure.mMessage.AddString(inReason);
    failure.mDetails.Append(inReason);
    return failure;
}

GNException::GNException(const GNException& inOther)
    : GException(inOther), mMessage(inOther.mMessage), mDetails(inOther.mDetails)
{}

GNException& GNException::operator=(const GNException& inOther)
{
    if (this != &inOther) {
        GException::operator=(inOther);
        mMessage = inOther.mMessage;
        mDetails = inOther.mDetails;
    }
    return *this;
}

GNException::~GNException() = default;

GMessageText GNException::GetMessage() const
{
    return mMessage;
}
