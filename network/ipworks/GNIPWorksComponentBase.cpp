/*
 * Keeps a bounded list of kit error details and an event handler's pending exception, which is
 * thrown once by the call that delivered the event.
 */
#include "network/ipworks/GNIPWorksComponentBase.h"

#include <utility>

GNIPWorksComponentBase::GNIPWorksComponentBase()
{
    mErrorDetails.Reserve(kMaxErrorDetails);
}

GNIPWorksComponentBase::~GNIPWorksComponentBase() = default;

void GNIPWorksComponentBase::AddErrorDetail(const GString& inDetail)
{
    // With ten held, removing index 0 drops the oldest, so an eleventh detail leaves details two
    // to eleven.
    if (mErrorDetails.GetCount() >= kMaxErrorDetails)
        mErrorDetails.RemoveAt(0);
    mErrorDetails.Append(inDetail);
}

void GNIPWorksComponentBase::ClearErrorDetails()
{
    mErrorDetails.RemoveAll();
}

void GNIPWorksComponentBase::GetErrorDetailsText(GString& outText) const
{
    outText.Clear();
    for (int32 i = 0; i < mErrorDetails.GetCount(); ++i) {
        if (i > 0)
            outText.Append(GString("\n"));
        outText.Append(mErrorDetails[i]);
    }
}

void GNIPWorksComponentBase::RethrowEventFailure()
{
    // std::exchange empties the slot before the rethrow, so the next kit call does not throw the
    // same failure again.
    if (mEventFailure)
        std::rethrow_exception(std::exchange(mEventFailure, nullptr));
}
