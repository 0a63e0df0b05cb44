#include "network/GNSendEmail.h"

#include "foundation/core/GStringTables.h"

namespace {

// The English texts of e-mail sending, in the WinAnsi encoding (all ASCII). The texts 99600 to
// 99604 end with a blank, 99605 and 99606 begin with one: they are joined with others.
const GStringTableRow kEmailTexts[] = {
    {99500, "Creating e-mail message"},
    {99501, "Connecting to SMTP server"},
    {99502, "Sending message"},
    {99503, "Message sent successfully"},
    {99504, "Sending message failed"},
    {99505, "Check the host name in the E-mail Preferences."},
    {99506, "Check the port number in the E-mail Preferences."},
    {99507, "SMTP server error"},
    {99508, "Lost the connection"},
    {99509, "Detailed description: \"%1\""},
    {99600, "Error while setting the SMTP server: "},
    {99601, "Error while setting the SMTP port: "},
    {99602, "Error while connecting with the SMTP server: "},
    {99603, "Error while sending the e-mail: "},
    {99604, "Error while initializing e-mail send operation: "},
    {99605, " (error code: %1)"},
    {99606, " or "},
};

}  // namespace

void GNSendEmail::RegisterMessages()
{
    AddStringTable(GBuffer(GLanguageCodes::kDefault), "WinAnsiEncoding", kEmailTexts,
                   int32(sizeof kEmailTexts / sizeof kEmailTexts[0]), false);
}
