#pragma once

#include "crashreporter/ftp/GNFtpConnectionLog.h"

#include <string>
#include <vector>

namespace ftptest {

// A connection log that keeps every line.
class FtpLogRecorder : public GNFtpConnectionLog {
public:
    void OnLine(const char* inLine) override { lines.emplace_back(inLine); }
    std::vector<std::string> lines;
};

}  // namespace ftptest
