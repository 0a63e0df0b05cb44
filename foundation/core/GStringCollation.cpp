#include "foundation/core/GStringUtilities.h"
#include "foundation/core/GUnitText.h"

#include <unicode/ucol.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace GUnitText;

namespace GStringUtilities {

namespace {

// The user's collation locale as POSIX sets it (LC_ALL, then LC_COLLATE, then LANG),
// as an ICU locale id; the root collation for the C and POSIX locales.
std::string CollationLocale()
{
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return std::string();
    return name;
}

const UChar* UnitData(const GBuffer& units)
{
    static const UChar kNoUnits[] = {0};
    return units.IsEmpty() ? kNoUnits : reinterpret_cast<const UChar*>(units.GetData());
}

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

}  // namespace

int CompareLocalized(const GString& a, const GString& b, bool caseSensitive)
{
    const GBuffer unitsA = UnitsOf(a);
    const GBuffer unitsB = UnitsOf(b);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open(CollationLocale().c_str(), &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
    }
    // Secondary strength ignores case but not accents; canonically equivalent texts
    // compare equal.
    ucol_setStrength(collator.get(), caseSensitive ? UCOL_TERTIARY : UCOL_SECONDARY);
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    const UCollationResult result = ucol_strcoll(collator.get(), UnitData(unitsA), UnitCount(unitsA),
                                                 UnitData(unitsB), UnitCount(unitsB));
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace GStringUtilities
