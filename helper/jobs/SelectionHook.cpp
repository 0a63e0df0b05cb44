#include "helper/jobs/SelectionHook.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "helper/jobs/SubmittedFiles.h"

#include <climits>
#include <cstring>

#include <unistd.h>

namespace {
constexpr char kVariablePrefix[] = "TRAVOK_HELPER_SELECTJOB";

// The number of a hook variable's name ("...SELECTJOB12=..." gives 12), written as the hook writes
// it (no sign, no leading zero); 0 for any other variable.
int HookVariableNumber(const char* entry, const char** outValue)
{
    const size_t prefixLength = sizeof(kVariablePrefix) - 1;
    if (std::strncmp(entry, kVariablePrefix, prefixLength) != 0)
        return 0;
    const char* digits = entry + prefixLength;
    if (*digits < '1' || *digits > '9')
        return 0;
    long long number = 0;
    const char* end = digits;
    for (; *end >= '0' && *end <= '9'; ++end) {
        number = number * 10 + (*end - '0');
        if (number > INT_MAX)
            return 0;
    }
    if (*end != '=')
        return 0;
    *outValue = end + 1;
    return static_cast<int>(number);
}
}  // namespace

void SelectionHook::SetUpLocked()
{
    if (mSetUp)
        return;
    mSetUp = true;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* value = nullptr;
        if (const int number = HookVariableNumber(*entry, &value))
            mValues.emplace(number, QByteArray(value));
    }
    mOn = mValues.count(1) != 0;
}

bool SelectionHook::IsOn()
{
    std::lock_guard<std::mutex> lock(mMutex);
    SetUpLocked();
    return mOn;
}

QByteArray SelectionHook::TakeNextValue()
{
    std::lock_guard<std::mutex> lock(mMutex);
    SetUpLocked();
    if (!mOn)
        return {};
    const auto value = mValues.find(mNext++);
    if (value == mValues.end())
        return {};
    QByteArray taken = std::move(value->second);
    mValues.erase(value);
    return taken;
}

QStringList SelectionHook::NextPaths()
{
    const QByteArray theValue = TakeNextValue();
    QStringList thePaths;
    for (const QByteArray& thePath : QByteArray::fromPercentEncoding(theValue).split(';')) {
        // Read as text, such a name would become one with U+FFFD, which names no file.
        if (!PMacFileSupport::IsUTF8Text(thePath.toStdString()))
            SubmittedFiles::RefuseNameThatIsNoText(thePath);
        if (!thePath.isEmpty())
            thePaths << QString::fromUtf8(thePath);
    }
    return thePaths;
}
