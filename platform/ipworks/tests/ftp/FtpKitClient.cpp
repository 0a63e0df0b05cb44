/*
 * Wraps one component handle whose event context is this object. The static Deliver routes each
 * raised event to OnEvent. OnEvent flattens the event's values into a "|"-joined string and
 * appends it with its id under mMutex; Events and ProtocolLines read that list under the same
 * mutex. The setters, the getters and Do pass property and method numbers straight to the exported
 * entry points. OnEvent also writes back the certificate answer and reports the requested abort
 * through its return value.
 */
#include "FtpKitClient.h"

namespace ftptest {

// Passing this as the context is what lets the static Deliver find the object for each event.
FtpKitClient::FtpKitClient() : mHandle(IPWorks_FTP_Create(&Deliver, this)) {}

FtpKitClient::~FtpKitClient()
{
    IPWorks_FTP_Destroy(mHandle);
}

int FtpKitClient::SetText(int property, const std::string& value)
{
    return IPWorks_FTP_Set(mHandle, property, 0, value.c_str(), 0);
}

int FtpKitClient::SetInt(int property, int value)
{
    // The integer travels in the pointer argument itself, widened through intptr_t, so 5 arrives
    // as the pointer value 5.
    return IPWorks_FTP_Set(mHandle, property, 0, reinterpret_cast<void*>(static_cast<intptr_t>(value)), 0);
}

std::string FtpKitClient::GetText(int property, int index)
{
    const char* text = static_cast<const char*>(IPWorks_FTP_Get(mHandle, property, index, nullptr, nullptr));
    // A null result reads as the empty string.
    return text == nullptr ? std::string() : std::string(text);
}

int FtpKitClient::GetInt(int property)
{
    // This undoes SetInt: the returned pointer value is narrowed back to int.
    return static_cast<int>(
        reinterpret_cast<intptr_t>(IPWorks_FTP_Get(mHandle, property, 0, nullptr, nullptr)));
}

int64_t FtpKitClient::GetInt64(int property)
{
    int64_t value = 0;
    // The 64-bit value comes back through the last out parameter, not the return; it stays 0 if
    // nothing is written.
    IPWorks_FTP_Get(mHandle, property, 0, nullptr, &value);
    return value;
}

int FtpKitClient::Do(int method, const std::vector<std::string>& arguments)
{
    // The arguments are copied so that data() gives writable char pointers; the copies live until
    // the call returns.
    std::vector<std::string> texts = arguments;
    std::vector<void*> values;
    for (std::string& text : texts)
        values.push_back(text.data());
    std::vector<int> lengths(values.size(), 0);
    return IPWorks_FTP_Do(mHandle, method, static_cast<int>(values.size()), values.data(), lengths.data(),
                          nullptr);
}

int FtpKitClient::Config(const std::string& setting)
{
    // Config runs the kConfig method with the setting and an empty second argument.
    return Do(FtpMethod::kConfig, {setting, std::string()});
}

std::string FtpKitClient::LastError() const
{
    return IPWorks_FTP_GetLastError(mHandle);
}

int FtpKitClient::LastErrorCode() const
{
    return IPWorks_FTP_GetLastErrorCode(mHandle);
}

int FtpKitClient::LogOn(unsigned short port, const std::string& user, const std::string& password)
{
    // The host is always loopback; the setters' results are ignored and only the log-on result is
    // returned.
    SetText(FtpProperty::kRemoteHost, "127.0.0.1");
    SetInt(FtpProperty::kRemotePort, port);
    SetText(FtpProperty::kUser, user);
    SetText(FtpProperty::kPassword, password);
    return Do(FtpMethod::kLogOn);
}

std::vector<std::string> FtpKitClient::Events(int id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> found;
    for (const auto& [eventId, text] : mEvents) {
        if (eventId == id)
            found.push_back(text);
    }
    return found;
}

std::vector<std::string> FtpKitClient::ProtocolLines() const
{
    std::vector<std::string> lines;
    for (const std::string& event : Events(FtpEvent::kProtocolLine))
        lines.push_back(event.substr(event.find('|') + 1));
    return lines;
}

int FtpKitClient::Deliver(void* context, int id, int count, void** values, int* lengths, void*)
{
    IPWorks::EventRecord event(id, count, values, lengths, &IPWorks_EvtStr);
    return static_cast<FtpKitClient*>(context)->OnEvent(event);
}

int FtpKitClient::OnEvent(IPWorks::EventRecord& event)
{
    std::string text;
    for (int i = 0; i < event.Count(); ++i) {
        if (i > 0)
            text += '|';
        // These positions are formatted as int, the wide ones as int64, and the first certificate
        // value as its byte count. For example, a transfer's values 0 and 2 are ints and value 1
        // is an int64.
        const bool number =
            (event.Id() == FtpEvent::kListingEntry && i == 2)
            || (event.Id() == FtpEvent::kTransfer && (i == 0 || i == 2))
            || (event.Id() == FtpEvent::kServerCertificate && i == 4)
            || ((event.Id() == FtpEvent::kProtocolLine || event.Id() == FtpEvent::kStartTransfer
                 || event.Id() == FtpEvent::kEndTransfer)
                && i == 0)
            || (event.Id() == FtpEvent::kConnectionStatus && i == 1);
        const bool wide = (event.Id() == FtpEvent::kListingEntry && i == 3)
                          || (event.Id() == FtpEvent::kTransfer && i == 1);
        if (wide)
            text += std::to_string(event.Int64(i));
        else if (number)
            text += std::to_string(event.Int(i));
        else if (event.Id() == FtpEvent::kServerCertificate && i == 0)
            text += std::to_string(event.Bytes(i).size()) + " bytes";
        else
            text += event.Text(i);
    }
    // The count includes the event just appended, so the first event of an id counts as 1, which
    // matches AbortOnEvent counting from 1.
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.emplace_back(event.Id(), text);
        for (const auto& entry : mEvents)
            count += entry.first == event.Id() ? 1 : 0;
    }
    // The answer is written into value 4 only when it has been set; the default of -1 leaves the
    // component's own value.
    if (event.Id() == FtpEvent::kServerCertificate && mCertificateAnswer >= 0)
        event.SetInt(4, mCertificateAnswer);
    // Returning 1 asks for the abort, and only at exactly the nth match. With the defaults of 0 no
    // event matches, because count is at least 1.
    return event.Id() == mAbortEvent && count == mAbortAt ? 1 : 0;
}

}  // namespace ftptest
