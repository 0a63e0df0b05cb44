#include "foundation/services/GTraceLog.h"

#include "foundation/core/GDateTime.h"
#include "foundation/core/GInStream.h"
#include "foundation/core/GOutStream.h"
#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/services/GTraceSettings.h"
#include "foundation/services/PMacPathCharacters.h"

#include <cstring>

namespace {

GTraceLog* gTraceLog = nullptr;

}  // namespace

GTraceLog::GTraceLog()
    : mCategories(5),
      mWordOne("1"),
      mWordZero("0"),
      mWordTrue("TRUE"),
      mWordFalse("FALSE"),
      mIndentUnit(" "),
      mPrefix(" *** ")
{
    GTraceSettings::Read(*this);
}

GTraceLog::~GTraceLog()
{
    delete mOutput;
}

GTraceLog* GTraceLog::GetInstance()
{
    return gTraceLog;
}

void GTraceLog::SetInstance(GTraceLog* inLog)
{
    GTraceLog* old = gTraceLog;
    gTraceLog = nullptr;
    delete old;
    gTraceLog = inLog;
}

int GTraceLog::GetCategoryKind(const GBuffer& inCategory)
{
    int32 length = inCategory.GetLength();
    if (length < 2)
        return 0;
    const char* tail = reinterpret_cast<const char*>(inCategory.GetData()) + length - 2;
    if (std::memcmp(tail, "AS", 2) == 0)
        return 1;
    return std::memcmp(tail, "DE", 2) == 0 ? 2 : 0;
}

bool GTraceLog::Decide(const GBuffer& inCategory, int inBit, bool inOrdinary, bool inAssertions,
                       bool inDetail) const
{
    if (const uint8* flags = mCategories.Lookup(inCategory))
        return (*flags & inBit) != 0;
    switch (GetCategoryKind(inCategory)) {
    case 1:
        return inAssertions;
    case 2:
        return inDetail;
    default:
        return inOrdinary;
    }
}

bool GTraceLog::IsLogEnabled(const GBuffer& inCategory) const
{
    return Decide(inCategory, kLogBit, mLogOrdinary, mLogAssertions, mLogDetail);
}

bool GTraceLog::IsAssertEnabled(const GBuffer& inCategory) const
{
    return Decide(inCategory, kAssertBit, mAssertOnOrdinary, mAssertOnAssertions, mAssertOnDetail);
}

bool GTraceLog::Enter()
{
    return mBusyCount++ == 0;
}

void GTraceLog::Leave()
{
    --mBusyCount;
}

GTraceLog* GTraceLog::EnterGuard(bool& outOutermost)
{
    outOutermost = gTraceLog != nullptr && gTraceLog->Enter();
    return gTraceLog;
}

GTraceLog* GTraceLog::LeaveGuard()
{
    if (gTraceLog != nullptr)
        gTraceLog->Leave();
    return gTraceLog;
}

namespace {

// Restores the busy count also when writing throws.
class BusyGuard {
public:
    explicit BusyGuard(GTraceLog& ioLog) : mLog(ioLog), mOutermost(ioLog.Enter()) {}
    ~BusyGuard() { mLog.Leave(); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool IsOutermost() const { return mOutermost; }

private:
    GTraceLog& mLog;
    bool mOutermost;
};

}  // namespace

void GTraceLog::Log(const GBuffer& inCategory, const GTraceLocation& inLocation, const GBuffer& inText)
{
    BusyGuard busy(*this);
    if (!busy.IsOutermost())
        return;
    mLastDecision = IsLogEnabled(inCategory);
    if (mLastDecision)
        WriteLine(inCategory, inLocation, inText);
}

void GTraceLog::LogText(const GBuffer& inCategory, const GTraceLocation& inLocation, const char* inText)
{
    Log(inCategory, inLocation, GBuffer(inText));
}

void GTraceLog::LogData(GInStream& ioSource, int32 inCount)
{
    BusyGuard busy(*this);
    if (!busy.IsOutermost() || !mLastDecision || mOutput == nullptr)
        return;
    GInStream* copy = ioSource.Clone();
    if (copy == nullptr)
        return;
    GBuffer bytes;
    int32 read = copy->Read(bytes, inCount);
    delete copy;
    if (read > 0)
        mOutput->Write(bytes);
}

GBuffer GTraceLog::LocationText(const GTraceLocation& inLocation) const
{
    GBuffer text;
    if (inLocation.mFile != nullptr) {
        uint16 separator = PMacGetAltPathSeparator();
        const char* name = separator != 0 ? std::strrchr(inLocation.mFile, char(separator)) : nullptr;
        text += name != nullptr ? name + 1 : inLocation.mFile;
    }
    text += ":";
    text += GBuffer(int(inLocation.mLine));
    if (inLocation.mFunction != nullptr) {
        text += "@";
        text += inLocation.mFunction;
    }
    return text;
}

void GTraceLog::WriteLine(const GBuffer& inCategory, const GTraceLocation& inLocation, const GBuffer& inText)
{
    if (mOutput == nullptr)
        OpenOutput();
    GBuffer line("\n");
    for (int32 i = 0; i < mIndentLevel; ++i)
        line += mIndentUnit;
    line += mPrefix;
    line += inCategory;
    line += " ";
    if (mLogLocation) {
        line += LocationText(inLocation);
        line += " ";
    }
    if (mLogTime) {
        GString time;
        GDateTime(true).GetTimeText(time, false, GString());
        line += time.ToBuffer(GetSystemEncoding());
        line += " ";
    }
    line += inText;
    mOutput->Write(line);
    mOutput->Flush();
}

GTraceScope::GTraceScope(const GBuffer& inCategory, const GBuffer& inName, const GTraceLocation& inLocation)
    : mCategory(inCategory), mName(inName), mLocation(inLocation)
{
    if (GTraceLog* log = GTraceLog::GetInstance())
        log->RaiseIndent();
}

GTraceScope::~GTraceScope()
{
    GTraceLog* log = GTraceLog::GetInstance();
    if (log == nullptr)
        return;
    log->LowerIndent();
    try {
        log->Log(mCategory, mLocation, GBuffer("Ending:") += mName);
    } catch (...) {
        // A scope ends quietly when its line cannot be written.
    }
}

void TraceAssert(const char* inText, const GTraceLocation& inLocation)
{
    if (GTraceLog* log = GTraceLog::GetInstance())
        log->LogText(GBuffer("AssertAS"), inLocation, inText);
}
