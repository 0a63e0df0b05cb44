#include "foundation/core/GException.h"
#include "foundation/core/GOutStream.h"
#include "foundation/core/GPathName.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GTraceLog.h"
#include "foundation/services/PTraceFiles.h"

namespace {

constexpr int32 kMaxNumberedTries = 11;
constexpr int32 kModuleFolder = -6;

GPathName NumberedPath(const GPathName& inPath, const GString& inProgram, int32 inNumber)
{
    GPathName path(inPath);
    path.SetNameKeepExtension(inProgram + GString(" (") + GString(int(inNumber)) + GString(")"));
    return path;
}

}  // namespace

GPathName GTraceLog::GetDebugFolder()
{
    GPathName folder;
    GFileSystem::GetDebugFolder(folder);
    return folder;
}

// The module file: the program's executable.
GString GTraceLog::GetProgramName()
{
    return GFileSystem::GetSpecialFolder(kModuleFolder).GetNameWithoutExtension();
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
