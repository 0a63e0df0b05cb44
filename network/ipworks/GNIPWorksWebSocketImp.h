/*
 * Connect, Disconnect and Send clear the error details first, then add the kit's last error when
 * the call fails, so GetErrorDetails tells only of the latest call. Run loops over ProcessEvents
 * on its own thread while the connection lasts; Stop ends it from another thread through the
 * atomic flag. Kit events reach the callbacks: the data parts are gathered into mMessage up to
 * mMaxMessageSize. A longer message is refused with an error, and its remaining parts are dropped
 * until its last one.
 */
#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"
#include "network/GNKitText.h"
#include "network/GNWebSocketImp.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksNumbers.h"

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

namespace GNWebSocketNumbers = IPWorks::WebSocketNumbers;

// The WebSocket client over the kit's WebSocket component (T: IPWorks::WebSocket, or a test
// binding). The kit hands a message over in parts; they are gathered here and the data callback
// gets each message once, whole.
template <class T>
class GNIPWorksWebSocketImp : public GNWebSocketImp, public GNIPWorksComponent<T> {
public:
    // The kit's code for a message that is too long.
    static constexpr int32 kMessageTooLongCode = 10040;

    // The zero wait is the setting outside Run, so a direct ProcessEvents call does not wait for
    // the network.
    explicit GNIPWorksWebSocketImp(bool inAcceptAnyCertificate)
        : mAcceptAnyCertificate(inAcceptAnyCertificate)
    {
        this->KitConfig(GBuffer("SelectWaitMillis=0"));
        this->KitConfig(GBuffer("UsePlatformCertVerification=False"));
    }

    // Each callback is optional; while the data callback is empty, parts are neither gathered nor
    // checked against the limit.
    void SetEvent1Callback(StatusCallback inCallback) override { mEvent1Callback = std::move(inCallback); }
    void SetDataCallback(DataCallback inCallback) override { mDataCallback = std::move(inCallback); }
    void SetEvent4Callback(StatusCallback inCallback) override { mEvent4Callback = std::move(inCallback); }
    void SetErrorCallback(StatusCallback inCallback) override { mErrorCallback = std::move(inCallback); }

    void Run() override
    {
        // Each pass waits at most 20 ms for the network; the wait goes back to 0 however the loop ends.
        this->KitConfig(GBuffer("SelectWaitMillis=20"));
        struct LoopEnd {
            GNIPWorksWebSocketImp& client;
            ~LoopEnd()
            {
                // Clearing the flag here makes a later Stop return false, even when the loop ended
                // on a lost connection.
                client.mRunning.exchange(false);
                client.KitConfig(GBuffer("SelectWaitMillis=0"));
            }
        } loopEnd{*this};
        mRunning.exchange(true);
        // The connection is checked before every pass, so a closed connection ends the loop even
        // without Stop.
        while (mRunning.load()) {
            if (!IsConnected())
                break;
            ProcessEvents();
        }
    }

    // Returns the flag's previous value: true for the first Stop of a running loop, false for any
    // repeat.
    bool Stop() override { return mRunning.exchange(false); }

    bool Connect(const GString& inAddress) override
    {
        this->ClearErrorDetails();
        // The address goes to the kit in UTF-8 as the method's argument.
        return Checked(this->KitDo(GNWebSocketNumbers::Method::kConnect,
                                   {inAddress.ToBuffer(GUTF8Encoding::GetDefault())}));
    }

    bool Disconnect() override
    {
        this->ClearErrorDetails();
        return Checked(this->KitDo(GNWebSocketNumbers::Method::kDisconnect));
    }

    bool IsConnected() override { return this->KitGetInt(GNWebSocketNumbers::Property::kConnected) != 0; }

    bool Send(const GBuffer& inData, int32 inFormat) override
    {
        this->ClearErrorDetails();
        // The format is set before the data, and its result is not checked; only the data's result
        // counts.
        this->KitSetInt(GNWebSocketNumbers::Property::kDataFormat, inFormat);
        return Checked(this->KitSetBytes(GNWebSocketNumbers::Property::kDataToSend, inData));
    }

    GString GetErrorDetails() override
    {
        GString text;
        this->GetErrorDetailsText(text);
        return text;
    }

    void ProcessEvents() override { this->KitDo(GNWebSocketNumbers::Method::kProcessEvents); }

    void SetProxy(const GString& inServer, const GString& inUser, const GString& inPassword,
                  int32 inPort) override
    {
        namespace Property = GNWebSocketNumbers::Property;
        GEncoding* utf8 = GUTF8Encoding::GetDefault();
        // Auto-detection is switched off and the mode is fixed at 3 on every call; none of these
        // results is checked.
        this->KitSetInt(Property::kProxyPort, inPort);
        this->KitSetText(Property::kProxyServer, inServer.ToBuffer(utf8));
        this->KitSetInt(Property::kProxyAutoDetect, 0);
        this->KitSetText(Property::kProxyUser, inUser.ToBuffer(utf8));
        this->KitSetText(Property::kProxyPassword, inPassword.ToBuffer(utf8));
        this->KitSetInt(Property::kProxyMode, 3);
    }

    // A message already partly gathered is measured against the new limit when its next part
    // arrives.
    void SetMaxMessageSize(int32 inBytes) override { mMaxMessageSize = inBytes; }

protected:
    int FireConnected(IPWorks::EventRecord& ioEvent) override
    {
        if (mEvent1Callback)
            mEvent1Callback(ioEvent.Int(0), GNKitTextToString(ioEvent.Text(1)));
        return 0;
    }

    int FireDataIn(IPWorks::EventRecord& ioEvent) override
    {
        if (!mDataCallback)
            return 0;
        // Part 1 holds the bytes and part 2 says whether this is the message's last part.
        const std::string_view part = ioEvent.Bytes(1);
        const bool last = ioEvent.Int(2) != 0;
        if (mDroppingMessage) {
            // The message stays dropped until its last part arrives; the next part starts a new
            // message.
            mDroppingMessage = !last;
            return 0;
        }
        // The sum is taken in size_t, so it cannot overflow int32. With a limit of 100, 90 bytes
        // gathered and a part of 20 give 110 and the message is refused; exactly 100 is accepted.
        if (static_cast<std::size_t>(mMessage.GetLength()) + part.size()
            > static_cast<std::size_t>(mMaxMessageSize)) {
            RefuseMessage(last);
            return 0;
        }
        mMessage.Append(part.data(), static_cast<int32>(part.size()));
        if (last) {
            GBuffer message;
            // The swap leaves mMessage empty for the next message before the callback runs, and
            // the callback gets the whole buffer.
            message.Swap(mMessage);
            mDataCallback(message);
        }
        return 0;
    }

    int FireDisconnected(IPWorks::EventRecord& ioEvent) override
    {
        if (mEvent4Callback)
            mEvent4Callback(ioEvent.Int(0), GNKitTextToString(ioEvent.Text(1)));
        return 0;
    }

    int FireError(IPWorks::EventRecord& ioEvent) override
    {
        ReportError(ioEvent.Int(0), GNKitTextToString(ioEvent.Text(1)));
        return 0;
    }

    int FireServerCertificate(IPWorks::EventRecord& ioEvent) override
    {
        // The status is field 3 and the accept flag field 4 of the event.
        constexpr int kStatus = 3;
        constexpr int kAccept = 4;
        // With accept-any, the kit is told to accept. Otherwise an OK status adds nothing, and any
        // other status is kept as an error detail without touching the accept flag.
        if (mAcceptAnyCertificate)
            ioEvent.SetInt(kAccept, 1);
        else if (std::string_view(ioEvent.Text(kStatus)) != "OK")
            this->AddErrorDetail(GNKitTextToString(ioEvent.Text(kStatus)));
        return 0;
    }

private:
    bool Checked(int inKitResult)
    {
        // The kit's last error is read at once, before another kit call can replace it.
        if (inKitResult != 0)
            this->AddErrorDetail(this->KitGetLastError());
        return inKitResult == 0;
    }

    void ReportError(int32 inCode, const GString& inText)
    {
        // The detail is added before the callback runs, so the callback can already read it
        // through GetErrorDetails.
        this->AddErrorDetail(inText);
        if (mErrorCallback)
            mErrorCallback(inCode, inText);
    }

    void RefuseMessage(bool inLastPart)
    {
        mMessage.SetLength(0);
        // If the refusing part was the last one, nothing is left to drop.
        mDroppingMessage = !inLastPart;
        ReportError(kMessageTooLongCode, GString("A received message larger than ") + GString(mMaxMessageSize)
                                             + GString(" bytes was refused"));
    }

    bool mAcceptAnyCertificate;
    StatusCallback mEvent1Callback;
    DataCallback mDataCallback;
    StatusCallback mEvent4Callback;
    StatusCallback mErrorCallback;
    // Written by Run's thread and by whichever thread calls Stop.
    std::atomic<bool> mRunning{false};
    GBuffer mMessage;
    int32 mMaxMessageSize = kDefaultMaxMessageSize;
    bool mDroppingMessage = false;  // the rest of a refused message is still arriving
};
