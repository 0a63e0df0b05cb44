#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GNonCopyable.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

// How the library talks to the user. This base shows nothing and gives every question
// its default answer; a program with a user interface installs its own subclass.
class GUserMessage : private GNonCopyable {
public:
    GUserMessage() = default;

    virtual int32 Alert(const GString& inMessage);
    virtual void ShowMessage(const GString& inMessage, const GString& inExplanation);
    virtual void ShowError(const GString& inMessage, const GString& inExplanation);
    virtual int32 AskOKCancel(const GString& inMessage, const GString& inExplanation);
    virtual int32 AskYesNo(const GString& inMessage, const GString& inExplanation);
    virtual int32 AskYesNoCancel(const GString& inMessage, const GString& inExplanation);
    virtual int32 AskRetryCancel(const GString& inMessage, const GString& inExplanation);
    // The base chooses nothing: the table is left empty.
    virtual int32 ChooseFiles(const GString& inPrompt, const GString& inKinds, GTable<GPathName>& outPaths);
    virtual int32 ChooseFolders(const GString& inPrompt, const GString& inKinds, GTable<GPathName>& outPaths);
    virtual int32 AskSaveChanges(const GString& inDocumentName);
    virtual int32 AskReplaceFile(const GString& inFileName);
    virtual int32 AskContinue(const GString& inMessage);
    // The base answers with an empty buffer (length 0) and 0.
    virtual int32 AskPassword(const GString& inPrompt, const GString& inTitle, GBuffer& outPassword);
    // The base answers with a cleared text and 0.
    virtual int32 AskText(const GString& inPrompt, const GString& inDefault, GString& outText);
    virtual ~GUserMessage() = default;

    // The installed object; a base object is installed when there is none.
    static GUserMessage* GetInstance();
    // Deletes the installed object and installs the given one, which the library then owns.
    static void SetInstance(GUserMessage* inMessage);
    // True until an object is installed, and again after null is installed.
    static bool IsDefaultInstance();
};
