#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

class GInStream;
class GOutStream;
class GPathName;

// Where a trace message comes from.
struct GTraceLocation {
    const char* mFile;
    const char* mFunction;
    int32 mLine;
};

// A developer's trace log, silent unless the trace preference file (program name,
// extension "tpr", in the debug folder) turns categories on. Categories ending in
// "AS" are assertions, in "DE" detail, others ordinary. Lines go to the trace
// output file (extension "tra") beside it, opened on the first line.
class GTraceLog {
public:
    GTraceLog();
    ~GTraceLog();
    GTraceLog(const GTraceLog&) = delete;
    GTraceLog& operator=(const GTraceLog&) = delete;

    static GTraceLog* GetInstance();
    // Deletes the installed log (closing its file) and installs the given one.
    static void SetInstance(GTraceLog* inLog);

    void Log(const GBuffer& inCategory, const GTraceLocation& inLocation, const GBuffer& inText);
    void LogText(const GBuffer& inCategory, const GTraceLocation& inLocation, const char* inText);
    // After an enabled line: raw bytes read from a copy of the stream.
    void LogData(GInStream& ioSource, int32 inCount);
    bool IsLogEnabled(const GBuffer& inCategory) const;
    bool IsAssertEnabled(const GBuffer& inCategory) const;
    // 1 for categories ending in "AS", 2 for "DE", else 0.
    static int GetCategoryKind(const GBuffer& inCategory);

    // The busy count keeps a log call that arrives while another runs from writing.
    bool Enter();
    void Leave();
    static GTraceLog* EnterGuard(bool& outOutermost);
    static GTraceLog* LeaveGuard();

    void RaiseIndent() { ++mIndentLevel; }
    void LowerIndent() { --mIndentLevel; }

    // The debug folder: "VelmoraDebug" in the temporary folder.
    static GPathName GetDebugFolder();
    // The program's file name without its extension.
    static GString GetProgramName();

private:
    friend class GTraceSettings;

    bool Decide(const GBuffer& inCategory, int inBit, bool inOrdinary, bool inAssertions,
                bool inDetail) const;
    void WriteLine(const GBuffer& inCategory, const GTraceLocation& inLocation, const GBuffer& inText);
    GBuffer LocationText(const GTraceLocation& inLocation) const;
    void OpenOutput();

    // The bits of a category's entry: log its lines, check its assertions.
    static constexpr uint8 kLogBit = 1;
    static constexpr uint8 kAssertBit = 2;

    GOutStream* mOutput = nullptr;
    GHashTable<GBuffer, uint8> mCategories;
    GString mWordOne;
    GString mWordZero;
    GString mWordTrue;
    GString mWordFalse;
    bool mLogOrdinary = false;
    bool mLogAssertions = false;
    bool mLogDetail = false;
    bool mAssertOnOrdinary = false;
    bool mAssertOnAssertions = false;
    bool mAssertOnDetail = false;
    bool mAlwaysUseNewFile = false;
    GBuffer mIndentUnit;
    GBuffer mPrefix;
    bool mLogLocation = true;
    bool mLogTime = true;
    int32 mIndentLevel = 0;
    int32 mBusyCount = 0;
    bool mLastDecision = false;
};

// Logs "Ending:" and its name under its category when it goes out of scope.
class GTraceScope {
public:
    GTraceScope(const GBuffer& inCategory, const GBuffer& inName, const GTraceLocation& inLocation);
    ~GTraceScope();
    GTraceScope(const GTraceScope&) = delete;
    GTraceScope& operator=(const GTraceScope&) = delete;
    void GetCategory(GBuffer& outCategory) const { outCategory = mCategory; }

private:
    GBuffer mCategory;
    GBuffer mName;
    GTraceLocation mLocation;
};

// Logs under "AssertAS" when a trace log is installed.
void TraceAssert(const char* inText, const GTraceLocation& inLocation);
