#pragma once

class GNFtpConnectionImp;

// Makes the FTP connection implementations. The FTP library keeps one (GNFtpGetFactory).
class GNFtpFactory {
public:
    virtual ~GNFtpFactory() = default;
    // A new connection the caller owns: plain FTP, or FTP over TLS when inFtps is true.
    virtual GNFtpConnectionImp* Create(bool inFtps) = 0;
};
