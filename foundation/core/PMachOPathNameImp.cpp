/*
 * Derives the POSIX path properties from the object's own text: an absolute path starts with '/',
 * and the last element follows the final '/'.
 */
#include "foundation/core/PMachOPathNameImp.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GTextUnits.h"

bool PMachOPathNameImp::IsRelative() const
{
    return !IsAbsolute();
}

bool PMachOPathNameImp::IsAbsolute() const
{
    std::u16string text = GTextUnits::Of(GetText());
    return !text.empty() && text[0] == u'/';
}

uint32 PMachOPathNameImp::Hash() const
{
    return GetText().Hash();
}

// "/a/bc" gives 3, "bc" gives 0, "/a/" gives -1.
int32 PMachOPathNameImp::GetLastElementIndex() const
{
    std::u16string text = GTextUnits::Of(GetText());
    if (text.empty() || text.back() == u'/')
        return -1;
    size_t slash = text.rfind(u'/');
    return slash == std::u16string::npos ? 0 : int32(slash + 1);
}

void PMachOPathNameImp::MakeAbsolute()
{
    std::u16string text = GTextUnits::Of(GetText());
    if (!text.empty() && text[0] == u'/')
        return;
    // Only the first two units are compared, so "..x" also throws.
    if (text.size() >= 2 && text.compare(0, 2, u"..") == 0)
        throw GSimpleException(GErrorID::kInvalidPath);
    SetPath(GTextUnits::ToString(u"/" + text));
}
