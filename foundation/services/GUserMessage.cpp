#include "foundation/services/GUserMessage.h"

namespace {

GUserMessage* gUserMessage = nullptr;
bool gIsDefault = true;

}  // namespace

int32 GUserMessage::Alert(const GString&)
{
    return 1;
}

void GUserMessage::ShowMessage(const GString&, const GString&) {}

void GUserMessage::ShowError(const GString&, const GString&) {}

int32 GUserMessage::AskOKCancel(const GString&, const GString&)
{
    return 1;
}

int32 GUserMessage::AskYesNo(const GString&, const GString&)
{
    return 1;
}

int32 GUserMessage::AskYesNoCancel(const GString&, const GString&)
{
    return 1;
}

int32 GUserMessage::AskRetryCancel(const GString&, const GString&)
{
    return 1;
}

int32 GUserMessage::ChooseFiles(const GString&, const GString&, GTable<GPathName>& outPaths)
{
    outPaths.RemoveAll();
    return 1;
}

int32 GUserMessage::ChooseFolders(const GString&, const GString&, GTable<GPathName>& outPaths)
{
    outPaths.RemoveAll();
    return 1;
}

int32 GUserMessage::AskSaveChanges(const GString&)
{
    return 0;
}

int32 GUserMessage::AskReplaceFile(const GString&)
{
    return 0;
}

int32 GUserMessage::AskContinue(const GString&)
{
    return 0;
}

int32 GUserMessage::AskPassword(const GString&, const GString&, GBuffer& outPassword)
{
    outPassword.SetLength(0);
    return 0;
}

int32 GUserMessage::AskText(const GString&, const GString&, GString& outText)
{
    outText.Clear();
    return 0;
}

GUserMessage* GUserMessage::GetInstance()
{
    if (!gUserMessage)
        gUserMessage = new GUserMessage;
    return gUserMessage;
}

void GUserMessage::SetInstance(GUserMessage* inMessage)
{
    delete gUserMessage;
    gUserMessage = inMessage;
    gIsDefault = inMessage == nullptr;
}

bool GUserMessage::IsDefaultInstance()
{
    return gIsDefault;
}
