#pragma once

#include "httpserver/server/OriginPolicy.h"
#include "httpserver/server/RouteProvider.h"
#include "network/support/ProcessLogWriter.h"

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// Modern and legacy suites, strongest first; TLS servers only.
inline const char* const kDefaultCipherList =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "ECDHE-ECDSA-AES128-SHA256:ECDHE-RSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA384:"
    "ECDHE-RSA-AES256-SHA384:ECDHE-ECDSA-AES128-SHA:ECDHE-RSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA:"
    "ECDHE-RSA-AES256-SHA:AES128-GCM-SHA256:AES256-GCM-SHA384:AES128-SHA256:AES256-SHA256:"
    "AES128-SHA:AES256-SHA";

// The local API takes small JSON bodies: a sender slower than this is cut off.
constexpr long kMaxContentTimeout = 30;

// Construction record of one local server.
template <class Socket>
struct TravokHTTPServerConfig {
    explicit TravokHTTPServerConfig(TravokCommunication::ProcessLogWriter* logger) : mLogger(logger) {}

    TravokCommunication::ProcessLogWriter* mLogger;  // not owned; outlives the server
    int mPort = 0;                                   // first port of the range
    std::shared_ptr<RouteProvider<Socket>> mImpl;
    int mPortCount = 1;
    int mIOThreads = 1;
    std::size_t mWorkerThreads = 1;
    std::size_t mMaxBodyPieceSize = std::numeric_limits<std::size_t>::max();
    std::wstring mTempFolder;
    long mIdleTimeout = 5;  // seconds
    // Seconds to receive a request after its head, at most kMaxContentTimeout; a handler's
    // own run time is not limited by it.
    long mContentTimeout = 300;
    bool mLocalhostOnly = false;
    std::string mCertificateFile;
    std::string mPrivateKeyFile;
    std::string mPrivateKeyPassword;
    bool mReuseAddress = false;
    int mMaxQueueSize = 4096;
    std::string mCipherList = kDefaultCipherList;
    // Serve only connections whose other end is a socket of this process's user: the local API acts
    // for one user, and every user of the machine can reach 127.0.0.1.
    bool mOwnUserOnly = true;
    // Seconds a new connection of this process's user (mOwnUserOnly) may send nothing, for at most
    // mMaxPatientConnections at once; others have 5 s. A browser opens a page's first connection and
    // holds it, silent, while it asks its user whether the page may reach this computer's services.
    long mPatientTimeout = 0;
    std::size_t mMaxPatientConnections = 0;
    // Which web pages (by their Origin field) may call; none when empty.
    std::shared_ptr<OriginPolicy> mOrigins;
    // Told the port once the server listens, on its I/O thread.
    std::function<void(unsigned short port)> mOnListening;
    // Asked by the "exit" route, on the I/O thread, to stop the servers; it must not block. Without
    // it the server's engine stops at once, and the manager stops the rest when its thread ends.
    std::function<void()> mOnStopRequested;
    // Requests beyond these sizes get 413: the local API takes small JSON bodies.
    std::size_t mMaxHeadSize = 16 * 1024;
    std::size_t mMaxRequestSize = 1024 * 1024;
};
