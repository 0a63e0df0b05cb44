#include "foundation/services/GTraceSettings.h"

#include "foundation/core/GException.h"
#include "foundation/core/GMemoryInStream.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/services/GDictListReader.h"
#include "foundation/services/GTraceLog.h"
#include "foundation/services/PTraceFiles.h"

namespace {

using TextSection = GHashTable<GString, GString>;
using TextSections = GHashTable<GBuffer, TextSection>;

class Reader {
public:
    Reader(const GString& inOne, const GString& inZero, const GString& inTrue, const GString& inFalse)
        : mOne(inOne), mZero(inZero), mTrue(inTrue), mFalse(inFalse)
    {}

    // Empty, missing and unknown values keep the current value.
    void ReadBool(const TextSection& inSection, const char* inKey, bool& ioValue) const
    {
        const GString* value = inSection.Lookup(GString(inKey));
        if (value == nullptr)
            return;
        GString upper(*value);
        upper.MakeUpper();
        if (upper == mTrue || upper == mOne)
            ioValue = true;
        else if (upper == mFalse || upper == mZero)
            ioValue = false;
    }

    static void ReadText(const TextSection& inSection, const char* inKey, GBuffer& ioValue)
    {
        const GString* value = inSection.Lookup(GString(inKey));
        if (value != nullptr && !value->IsEmpty())
            ioValue = value->ToBuffer(GetSystemEncoding());
    }

private:
    GString mOne;
    GString mZero;
    GString mTrue;
    GString mFalse;
};

bool ReadSections(TextSections& outSections)
{
    GBuffer bytes;
    try {
        GPathName file(GTraceLog::GetDebugFolder(), GPathName(GTraceLog::GetProgramName() + GString(".tpr")));
        if (!PTraceFiles::ReadSettings(file, bytes))
            return false;
    } catch (const GException&) {
        // Without a place for its files the log stays silent.
        return false;
    }
    GMemoryInStream source(bytes);
    GDictBufferReader<GString, GString> reader(outSections, GString("#BEGINPREFS"), GString("#ENDPREFS"));
    reader.Read(source, nullptr);
    return true;
}

}  // namespace

void GTraceSettings::Read(GTraceLog& ioLog)
{
    TextSections sections(5);
    if (!ReadSections(sections))
        return;
    Reader reader(ioLog.mWordOne, ioLog.mWordZero, ioLog.mWordTrue, ioLog.mWordFalse);
    const GBuffer defaultsName("Defaults");
    if (const TextSection* defaults = sections.Lookup(defaultsName)) {
        reader.ReadBool(*defaults, "Log", ioLog.mLogOrdinary);
        reader.ReadBool(*defaults, "LogAssert", ioLog.mLogAssertions);
        reader.ReadBool(*defaults, "LogDetail", ioLog.mLogDetail);
        reader.ReadBool(*defaults, "AssertOnLog", ioLog.mAssertOnOrdinary);
        reader.ReadBool(*defaults, "AssertOnAssert", ioLog.mAssertOnAssertions);
        reader.ReadBool(*defaults, "AssertOnDetail", ioLog.mAssertOnDetail);
        Reader::ReadText(*defaults, "Indent", ioLog.mIndentUnit);
        Reader::ReadText(*defaults, "Prefix", ioLog.mPrefix);
        reader.ReadBool(*defaults, "LogLocation", ioLog.mLogLocation);
        reader.ReadBool(*defaults, "LogTime", ioLog.mLogTime);
        reader.ReadBool(*defaults, "AlwaysUseNewFile", ioLog.mAlwaysUseNewFile);
        sections.Remove(defaultsName);
    }
    for (int32 slot = 0; slot < sections.GetCapacity(); ++slot) {
        if (!sections.IsOccupied(slot))
            continue;
        const GBuffer& category = sections.GetKey(slot);
        int kind = GTraceLog::GetCategoryKind(category);
        bool log = kind == 1 ? ioLog.mLogAssertions : kind == 2 ? ioLog.mLogDetail : ioLog.mLogOrdinary;
        bool assert = kind == 1   ? ioLog.mAssertOnAssertions
                      : kind == 2 ? ioLog.mAssertOnDetail
                                  : ioLog.mAssertOnOrdinary;
        reader.ReadBool(sections.GetValue(slot), "Log", log);
        reader.ReadBool(sections.GetValue(slot), "Assert", assert);
        ioLog.mCategories.Insert(
            category, uint8((log ? GTraceLog::kLogBit : 0) | (assert ? GTraceLog::kAssertBit : 0)));
    }
}
