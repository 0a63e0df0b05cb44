#include "foundation/core/GException.h"
#include "foundation/core/GOutStream.h"
#include "foundation/core/GPathName.h"
#include "foundation/services/GTraceLog.h"
#include "foundation/services/PTraceFiles.h"

#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int32 kMaxNumberedTries = 11;

GPathName NumberedPath(const GPathName& inPath, const GString& inProgram, int32 inNumber)
{
    GPathName path(inPath);
    path.SetNameKeepExtension(inProgram + GString(" (") + GString(int(inNumber)) + GString(")"));
    return path;
}

}  // namespace

// Linux: $TMPDIR, else /tmp, as the temporary folder.
GPathName GTraceLog::GetDebugFolder()
{
    const char* temporary = std::getenv("TMPDIR");
    GString folder(temporary != nullptr && *temporary == '/' ? temporary : "/tmp");
    return GPathName(GPathName(folder), GPathName("VelmoraDebug"));
}

// Linux: the program file is what /proc/self/exe names.
GString GTraceLog::GetProgramName()
{
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return GString("Program");
    path[length] = '\0';
    return GPathName(GString(path)).GetNameWithoutExtension();
}

void GTraceLog::OpenOutput()
{
    GString program = GetProgramName();
    GPathName path(GetDebugFolder(), GPathName(program + GString(".tra")));
    bool wantNewName = false;
    for (int32 number = 0;;) {
        if (PTraceFiles::Exists(path) && (mAlwaysUseNewFile || wantNewName || PTraceFiles::IsLocked(path))) {
            path = NumberedPath(path, program, number);
            while (PTraceFiles::Exists(path) && PTraceFiles::IsLocked(path))
                path = NumberedPath(path, program, ++number);
        }
        try {
            mOutput = PTraceFiles::OpenOutput(path);
            return;
        } catch (const GException&) {
            if (number >= kMaxNumberedTries)
                throw;
            wantNewName = true;
            ++number;
        }
    }
}
