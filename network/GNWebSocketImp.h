#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

#include <functional>

// A WebSocket client: it connects to a server, optionally through a proxy, sends messages,
// delivers each received message whole to a callback and reports status and errors to further
// callbacks. Run drives it on the caller's thread until the connection ends or Stop is called
// from another thread. Failures answer false and leave their texts in GetErrorDetails.
class GNWebSocketImp {
public:
    // A status code with its text: the connection opened (event 1), closed (event 4), or failed.
    using StatusCallback = std::function<void(int32 inCode, const GString& inText)>;
    using DataCallback = std::function<void(const GBuffer& inMessage)>;

    // Messages above this size are refused unless SetMaxMessageSize says otherwise.
    static constexpr int32 kDefaultMaxMessageSize = 16 * 1024 * 1024;

    GNWebSocketImp() = default;
    virtual ~GNWebSocketImp() = default;
    GNWebSocketImp(const GNWebSocketImp&) = delete;
    GNWebSocketImp& operator=(const GNWebSocketImp&) = delete;

    // Set the callbacks while no loop runs; an empty callable removes one.
    virtual void SetEvent1Callback(StatusCallback inCallback) = 0;
    virtual void SetDataCallback(DataCallback inCallback) = 0;
    virtual void SetEvent4Callback(StatusCallback inCallback) = 0;
    virtual void SetErrorCallback(StatusCallback inCallback) = 0;
    // Processes events until the connection is gone or Stop is called.
    virtual void Run() = 0;
    // Ends a running loop after its current pass; true when a loop was running.
    virtual bool Stop() = 0;
    virtual bool Connect(const GString& inAddress) = 0;
    virtual bool Disconnect() = 0;
    virtual bool IsConnected() = 0;
    // inFormat 1 sends text, 2 binary.
    virtual bool Send(const GBuffer& inData, int32 inFormat) = 0;
    // The last error texts, one a line.
    virtual GString GetErrorDetails() = 0;
    virtual void ProcessEvents() = 0;
    virtual void SetProxy(const GString& inServer, const GString& inUser, const GString& inPassword,
                          int32 inPort) = 0;
    // A received message larger than this is dropped, reported to the error callback with code
    // 10040 and kept in the error details, instead of being gathered without end.
    virtual void SetMaxMessageSize(int32 inBytes) = 0;
};
