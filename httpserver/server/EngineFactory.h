#pragma once

#include "httpserver/engine/Server.h"
#include "httpserver/engine/TLSServer.h"
#include "httpserver/server/TravokHTTPServerConfig.h"

#include <memory>
#include <string>

// A new engine server for one port attempt; the server template sets its port and limits afterwards.
inline std::unique_ptr<SimpleWeb::Server<SimpleWeb::HTTP>> CreateEngine(
    const TravokHTTPServerConfig<SimpleWeb::HTTP>&)
{
    return std::make_unique<SimpleWeb::Server<SimpleWeb::HTTP>>();
}

// TLS from the configured certificate, key and ciphers; no client certificates are asked for.
// Throws boost::system::system_error when the certificate or the key cannot be used.
inline std::unique_ptr<SimpleWeb::Server<SimpleWeb::HTTPS>> CreateEngine(
    const TravokHTTPServerConfig<SimpleWeb::HTTPS>& config)
{
    return std::make_unique<SimpleWeb::Server<SimpleWeb::HTTPS>>(
        config.mCertificateFile, config.mPrivateKeyFile, std::string(), config.mPrivateKeyPassword,
        config.mCipherList, std::string());
}
