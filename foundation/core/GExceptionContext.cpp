#include "foundation/core/GExceptionContext.h"

#include "foundation/core/GExceptionContextRegistry.h"
#include "foundation/core/GPathName.h"

namespace {

class PathNameContext : public GExceptionContext {
public:
    explicit PathNameContext(const GPathName& inPath) : mPath(inPath) {}
    GMessageText GetMessage() const override { return GMessageText(mPath.GetSystemPath()); }

private:
    const GPathName& mPath;
};

class StringContext : public GExceptionContext {
public:
    explicit StringContext(const GString& inText) : mText(inText) {}
    GMessageText GetMessage() const override { return GMessageText(mText); }

private:
    const GString& mText;
};

class StringIDContext : public GExceptionContext {
public:
    explicit StringIDContext(int32 inID) : mID(inID) {}
    GMessageText GetMessage() const override { return GMessageText(mID); }

private:
    int32 mID;
};

class StringID2PathNamesContext : public GExceptionContext {
public:
    StringID2PathNamesContext(int32 inID, const GPathName& inFirst, const GPathName& inSecond)
        : mID(inID), mFirst(inFirst), mSecond(inSecond)
    {}

    GMessageText GetMessage() const override
    {
        GMessageText message(mID);
        message.AddString(mFirst.GetSystemPath());
        message.AddString(mSecond.GetSystemPath());
        return message;
    }

private:
    int32 mID;
    const GPathName& mFirst;
    const GPathName& mSecond;
};

void Push(GExceptionContext* inContext)
{
    try {
        GExceptionContextRegistry::GetThreadContextStack().Append(inContext);
    } catch (...) {
        delete inContext;
        throw;
    }
}

}  // namespace

GExceptionContextGuard::GExceptionContextGuard(const GPathName& inPath)
{
    Push(new PathNameContext(inPath));
}

GExceptionContextGuard::GExceptionContextGuard(const GString& inText)
{
    Push(new StringContext(inText));
}

GExceptionContextGuard::GExceptionContextGuard(int32 inMessageID)
{
    Push(new StringIDContext(inMessageID));
}

GExceptionContextGuard::GExceptionContextGuard(int32 inMessageID, const GPathName& inFirst,
                                               const GPathName& inSecond)
{
    Push(new StringID2PathNamesContext(inMessageID, inFirst, inSecond));
}

GExceptionContextGuard::~GExceptionContextGuard()
{
    // Looking up, never creating: a destructor must not allocate.
    GExceptionContextRegistry::Stack* stack = GExceptionContextRegistry::FindThreadContextStack();
    if (stack == nullptr || stack->IsEmpty())
        return;
    GExceptionContext* innermost = (*stack)[stack->GetCount() - 1];
    stack->RemoveAt(stack->GetCount() - 1);
    delete innermost;
}
