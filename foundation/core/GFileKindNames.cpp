#include "foundation/core/GFileKind.h"
#include "foundation/core/GMessageText.h"
#include "foundation/core/GStringTables.h"

namespace {

// English display names of the file kinds. 7001-7239 outside the generic rows are
// the maker's own document types (extensions and codes in GFileKindBuiltIns.cpp).
const GStringTableRow kFileKindNames[] = {
    {7000, "PDF Files"},
    {7001, "Velmora Workflow"},
    {7002, "Velmora Preflight Profile"},
    {7003, "Velmora Log File"},
    {7004, "Velmora Job Ticket"},
    {7005, "ICC Profile"},
    {7006, "Temporary File"},
    {7007, "Text Document"},
    {7008, "PostScript Document"},
    {7009, "QuarkXPress PDF Export Options"},
    {7010, "Adobe PDF Settings"},
    {7011, "QuarkXPress Print Styles"},
    {7012, "InDesign PDF Styles"},
    {7013, "InDesign Printer Styles"},
    {7014, "Velmora Hot Folder Settings"},
    {7015, "PostScript Printer Definition"},
    {7016, "Executable Files"},
    {7017, "Velmora Settings"},
    {7018, "Velmora Report"},
    {7019, "Adobe Print Settings"},
    {7020, "Velmora Color Settings"},
    {7022, "Velmora Archive"},
    {7023, "XML File"},
    {7024, "QuarkXPress PDF Output Style"},
    {7025, "QuarkXPress PS Output Style"},
    {7026, "Velmora Imposition Layout"},
    {7027, "Velmora Mark Set"},
    {7028, "Velmora Barcode Settings"},
    {7029, "Velmora Font Package"},
    {7200, "Undefined"},
    {7201, "Not Implemented"},
    {7202, "Empty"},
    {7203, "Portable Document Format (PDF)"},
    {7204, "PostScript"},
    {7205, "Extended PostScript"},
    {7206, "JPG"},
    {7207, "GIF"},
    {7208, "TIFF"},
    {7209, "Bitmap"},
    {7210, "CMap"},
    {7211, "MMType1"},
    {7212, "WinType1"},
    {7213, "PS Type1"},
    {7214, "OpenType CFF"},
    {7215, "TrueType"},
    {7216, "OpenType CFF TrueType"},
    {7217, "TrueType Collection"},
    {7218, "Type1 Mac SFNT"},
    {7219, "TrueType Mac"},
    {7220, "Not Implemented (previously: Mac Resource Fork)"},
    {7221, "ICC Profile"},
    {7222, "FontMetrics"},
    {7223, "XML"},
    {7228, "Velmora Ink Set"},
    {7229, "Velmora Spot Color Library"},
    {7230, "Velmora Dictionary"},
    {7231, "Comma Separated Values"},
    {7232, "Adobe Color Table"},
    {7233, "Adobe Photoshop Swatch"},
    {7234, "Adobe Swatch Exchange"},
    {7235, "Velmora Template"},
    {7236, "Velmora Page Layout"},
    {7237, "Velmora Output Profile"},
    {7238, "Velmora Package"},
    {7239, "Velmora Plug-in"},
};

}  // namespace

void GFileKind::RegisterNames()
{
    AddStringTable(GBuffer("enUS"), "WinAnsiEncoding", kFileKindNames,
                   int32(sizeof(kFileKindNames) / sizeof(kFileKindNames[0])), false);
}

const GString& GFileKind::GetName() const
{
    return mNameID == kNoNameID ? mName : GetLocalizedString(mNameID);
}

void GFileKind::GetNameMessage(GMessageText& outMessage) const
{
    outMessage = mNameID == kNoNameID ? GMessageText(mName) : GMessageText(mNameID);
}
