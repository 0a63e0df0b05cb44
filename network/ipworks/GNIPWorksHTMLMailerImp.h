#pragma once

#include "foundation/core/GProgressor.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"
#include "network/GNKitText.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksNumbers.h"

// The kit's mailer component as the e-mail sender drives it (T is IPWorks::HTMLMailer, or a test
// binding of it). It keeps the last protocol lines as a trail, the kit's error events as error
// details, and turns transfer events into progress.
template <class T>
class GNIPWorksHTMLMailerImp : public GNIPWorksComponent<T> {
public:
    static constexpr int32 kTrailLines = 5;

    // inConnectionMode 1 asks for a secured connection.
    explicit GNIPWorksHTMLMailerImp(int inConnectionMode)
    {
        this->KitSetInt(IPWorks::HTMLMailerNumbers::Property::kSecure, inConnectionMode == 1 ? 1 : 0);
    }

    void ClearTrail() { mTrail.RemoveAll(); }
    const GTable<GString>& GetTrail() const { return mTrail; }

    // Follows the transfer of the next send with inProgress (may be null); see OnTransfer.
    void StartProgress(GProgressor* inProgress, int64 inStartValue)
    {
        mProgress = inProgress;
        mStartValue = inStartValue;
    }
    GProgressor* GetProgress() const { return mProgress; }

    // Off: the kit's verdict on the server's certificate (system store and host name) stands.
    void SetAcceptAnyCertificate(bool inAccept) { mAcceptAnyCertificate = inAccept; }

    // The event's description (value 1) becomes an error detail.
    int FireError(IPWorks::EventRecord& ioEvent) override
    {
        this->AddErrorDetail(GNKitTextToString(ioEvent.Text(1)));
        return 0;
    }

    // Direction (value 0) and text (value 1) become a trail line.
    int FireProtocolLine(IPWorks::EventRecord& ioEvent) override
    {
        static const char* const kPrefixes[] = {"Client: ", "Server: ", "Info: "};
        const int direction = ioEvent.Int(0);
        GString line(direction >= 0 && direction <= 2 ? kPrefixes[direction] : "Unknown: ");
        line.Append(GNKitTextToString(ioEvent.Text(1)));
        while (mTrail.GetCount() >= kTrailLines)
            mTrail.RemoveAt(0);
        mTrail.Append(line);
        return 0;
    }

    // The accept flag (value 4) arrives holding the kit's verdict.
    int FireServerCertificate(IPWorks::EventRecord& ioEvent) override
    {
        if (mAcceptAnyCertificate)
            ioEvent.SetInt(4, 1);
        return 0;
    }

    // Percent done (value 2) moves the progress from its start value towards its maximum.
    int FireTransfer(IPWorks::EventRecord& ioEvent) override
    {
        if (mProgress == nullptr)
            return 0;
        const int64 percent = ioEvent.Int(2);
        const int64 maximum = mProgress->GetMaximum();
        // 128 bits: the span can be the whole 64-bit range when the progress had no maximum.
        const __int128 value = maximum > mStartValue
                                   ? __int128(mStartValue) + (__int128(maximum) - mStartValue) * percent / 100
                                   : __int128(mStartValue) + percent;
        mProgress->RaiseValue(static_cast<int64>(value));
        return 0;
    }

private:
    GProgressor* mProgress = nullptr;
    int64 mStartValue = 0;
    GTable<GString> mTrail;
    bool mAcceptAnyCertificate = false;
};
