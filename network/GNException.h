#pragma once

#include "foundation/core/GException.h"
#include "foundation/core/GMessageText.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"
#include "network/GNErrorIDs.h"

// Every failure of the network library: a GException whose id is one of the network message ids
// (GNErrorID), with a message built from the id's text and the texts given at construction (%1,
// %2), which are also kept as the failure's details. Thrown by value.
class GNException : public GException {
public:
    explicit GNException(int32 inID);
    // inFirst is always detail 1 and argument %1, even when empty; inSecond becomes detail 2 and
    // argument %2 only when it is not empty.
    GNException(int32 inID, const GString& inFirst, const GString& inSecond);
    // The id's text, ": " and inReason, which is also detail 1: for ids whose text leaves no place
    // for what the failure was.
    static GNException WithReason(int32 inID, const GString& inReason);
    GNException(const GNException& inOther);
    GNException& operator=(const GNException& inOther);
    ~GNException() override;

    // The message with its arguments.
    GMessageText GetMessage() const override;
    GTable<GString> GetDetails() const { return mDetails; }

    // Registers the English texts of the network message ids in the "enUS" string table.
    static void RegisterMessages();

private:
    GMessageText mMessage;
    GTable<GString> mDetails;
};
