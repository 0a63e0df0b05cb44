#pragma once

#include "foundation/core/GNonCopyable.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

#include <exception>

// Base of every class of the network library that owns a component of the networking kit: it
// keeps the component's last ten error details, and an exception that an event handler raised
// until the kit call that delivered the event has returned.
class GNIPWorksComponentBase : public GNonCopyable {
public:
    static constexpr int32 kMaxErrorDetails = 10;

    // Families of kit result codes; MapKitError looks in those whose bits are given.
    enum Family : int32 {
        kSocketFamily = 1,
        kSecurityFamily = 2,
        kConnectionFamily = 4,
        kHTTPFamily = 8,
        kOAuthFamily = 16,
        kUDPFamily = 32,
        kDNSFamily = 64,
    };

    GNIPWorksComponentBase();
    virtual ~GNIPWorksComponentBase();

    // Appends a detail; with ten held, the oldest goes first.
    void AddErrorDetail(const GString& inDetail);
    void ClearErrorDetails();
    GTable<GString> GetErrorDetails() const { return mErrorDetails; }
    // The details joined with "\n" (no line end after the last); empty when there are none.
    void GetErrorDetailsText(GString& outText) const;

    // The network message id of a kit result code: the first of the selected families, in the
    // order DNS, UDP, OAuth, HTTP, connection, security, socket, that lists the code gives it
    // (one code can mean different things in different families); otherwise GNErrorID::kGeneral.
    static int32 MapKitError(int32 inKitCode, int32 inFamilies);

protected:
    // Kit calls cannot carry exceptions: the event dispatch keeps one here and the call that
    // delivered the event rethrows it once the kit has returned.
    void KeepEventFailure(std::exception_ptr inFailure) { mEventFailure = std::move(inFailure); }
    void RethrowEventFailure();

private:
    GTable<GString> mErrorDetails;
    std::exception_ptr mEventFailure;
};
