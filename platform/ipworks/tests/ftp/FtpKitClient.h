#pragma once

// The kit's FTP component as its tests drive it: through the exported entry points, with every
// event the component raises written down as text.

#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/IPWorksEventRecord.h"
#include "platform/ipworks/IPWorksNumbers.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ftptest {

namespace FtpProperty = IPWorks::FTPNumbers::Property;
namespace FtpMethod = IPWorks::FTPNumbers::Method;
namespace FtpEvent = IPWorks::FTPNumbers::Event;

class FtpKitClient {
public:
    FtpKitClient();
    ~FtpKitClient();
    FtpKitClient(const FtpKitClient&) = delete;
    FtpKitClient& operator=(const FtpKitClient&) = delete;

    int SetText(int property, const std::string& value);
    int SetInt(int property, int value);
    std::string GetText(int property, int index = 0);
    int GetInt(int property);
    int64_t GetInt64(int property);
    int Do(int method, const std::vector<std::string>& arguments = {});
    int Config(const std::string& setting);
    std::string LastError() const;
    int LastErrorCode() const;

    // Host 127.0.0.1, the port, the account; then log on.
    int LogOn(unsigned short port, const std::string& user = "tester",
              const std::string& password = "secret");

    // Events as "<id>|<value>|<value>...", texts as they came, numbers in decimal.
    std::vector<std::string> Events(int id) const;
    std::vector<std::string> ProtocolLines() const;
    // The certificate event's answer (its accept value), and whether to read it from the status.
    void SetCertificateAnswer(int accept) { mCertificateAnswer = accept; }
    // The n-th event of that id (counted from 1) asks for the abort.
    void AbortOnEvent(int id, int nth) { mAbortEvent = id, mAbortAt = nth; }

    void* Handle() const { return mHandle; }

private:
    static int Deliver(void* context, int id, int count, void** values, int* lengths, void*);
    int OnEvent(IPWorks::EventRecord& event);

    void* mHandle = nullptr;
    mutable std::mutex mMutex;
    std::vector<std::pair<int, std::string>> mEvents;
    int mCertificateAnswer = -1;  // -1: leave the component's own
    int mAbortEvent = 0;
    int mAbortAt = 0;
};

}  // namespace ftptest
