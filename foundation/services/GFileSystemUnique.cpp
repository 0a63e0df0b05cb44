#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/services/GFileSystem.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace {

// Ten digits would overflow the signed range of candidates.
constexpr int32 kMaxDigits = 9;

std::atomic<int32> sFileCounter{-1};
std::atomic<int32> sFolderCounter{-1};

// Where the digits go: after the first "_X", else at the first 'X', else five
// inserted before the extension (files) or at the end (folders).
int32 CounterPosition(GString& ioName, int32 inInsertAt)
{
    int32 position = ioName.Find(GString("_X"), 0);
    if (position >= 0)
        return position + 1;
    position = ioName.FindChar(u'X', 0);
    if (position >= 0)
        return position;
    ioName.Insert(inInsertAt, GString("XXXXX"));
    return inInsertAt;
}

int32 NameLength(const GString& inName)
{
    GString units(inName);
    units.MakeUnicode();
    return int32(units.GetBuffer().GetLength() / 2);
}

int32 CountX(GString& ioName, int32 inPosition)
{
    int32 end = ioName.FindNotChar(u'X', inPosition);
    int32 count = (end < 0 ? NameLength(ioName) : end) - inPosition;
    return count < 1 ? 1 : (count > kMaxDigits ? kMaxDigits : count);
}

int32 PowerOfTen(int32 inDigits)
{
    int32 range = 1;
    for (int32 i = 0; i < inDigits; ++i)
        range *= 10;
    return range;
}

}  // namespace

void GFileSystem::CreateUniqueFile(const GPathName& inTemplate, GPathName& outPath, const GFileKind* inKind,
                                   bool inAddExtension)
{
    CreateUniqueItem(inTemplate, UniqueMode::kFile, outPath, inKind, inAddExtension);
}

void GFileSystem::CreateUniqueFolder(const GPathName& inTemplate, GPathName& outPath)
{
    CreateUniqueItem(inTemplate, UniqueMode::kFolder, outPath, nullptr, false);
}

void GFileSystem::CreateUniqueItem(const GPathName& inTemplate, UniqueMode inMode, GPathName& outPath,
                                   const GFileKind* inKind, bool inAddExtension)
{
    CheckPath(inTemplate);
    GPathName folder = inTemplate.GetParent();
    if (!PMacFileSystemImp::IsFolder(folder))
        PMacFileSystemImp::CreateFolder(folder);
    bool fileMode = inMode == UniqueMode::kFile;
    GString name = inTemplate.GetName();
    int32 insertAt = fileMode ? NameLength(inTemplate.GetNameWithoutExtension()) : NameLength(name);
    int32 position = CounterPosition(name, insertAt);
    int32 digits = CountX(name, position);
    int32 range = PowerOfTen(digits);
    std::atomic<int32>& counter = fileMode ? sFileCounter : sFolderCounter;
    if (counter.load() == -1) {
        unsigned seed = unsigned(std::clock());
        counter = int32(unsigned(rand_r(&seed)) % unsigned(range));
    }
    int32 number = counter.load() < range ? counter.load() : 0;
    for (int32 attempt = 0; attempt < range; ++attempt) {
        GString candidate(name);
        GString text;
        text.AssignIntWithDigits(number, digits);
        candidate.Remove(position, digits);
        candidate.Insert(position, text);
        outPath = GPathName(folder, GPathName(candidate));
        bool created = false;
        try {
            created = fileMode ? PMacFileSystemImp::CreateFileOfKind(outPath, inKind, inAddExtension)
                               : PMacFileSystemImp::CreateFolder(outPath);
        } catch (const GException&) {
            created = false;
        }
        number = number == range - 1 ? 0 : number + 1;
        if (created) {
            counter = number;
            return;
        }
    }
    outPath.Clear();
    throw GSimpleException(GErrorID::kUniqueNameFailed);
}
