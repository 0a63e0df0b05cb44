#pragma once

#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/KitEventValues.h"
#include "platform/ipworks/KitSettings.h"

#include <string>

namespace IPWorksKit {

// What every component is created with: its name (as in IPWorks_<Name>_Create) and its user's
// event callback with the callback's context.
struct ComponentSetup {
    const char* name;
    IPWorksEventCallback callback;
    void* context;
};

// Base of the kit's components. A component is the typed object behind one handle; the entry
// points (KitFacade.h) turn numbered calls into calls of its typed operations and record the
// outcome of every call as the handle's last error. A handle is used by one thread at a time.
class Component {
public:
    explicit Component(const ComponentSetup& inSetup);
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    const std::string& Name() const { return mName; }

    // Record the outcome of the current call and return its result code.
    int Succeed();
    int Fail(int inCode, const std::string& inText);
    int LastErrorCode() const { return mLastErrorCode; }
    const char* LastErrorText() const { return mLastErrorText.c_str(); }

    // Delivers an event to the user on the calling thread. Returns the callback's answer:
    // 0 to go on, anything else when the user wants the running operation aborted.
    int RaiseEvent(int inId, EventValues& ioValues);
    // The failure of an operation whose event asked for the abort.
    int FailAbortedByEvent();

    // Applies one configuration text ("Name=Value", or "Name" to read into outAnswer).
    int Configure(const std::string& inText, std::string& outAnswer);

    // Keeps a text that a Get or a method's answer returns, until the next one.
    const char* ReturnText(std::string inText);

    // Answers for numbers the component does not offer.
    virtual int RefuseProperty(int inNumber);
    virtual int RefuseMethod(int inNumber);

protected:
    Settings& GetSettings() { return mSettings; }

private:
    std::string mName;
    IPWorksEventCallback mCallback;
    void* mContext;
    int mLastErrorCode = 0;
    std::string mLastErrorText;
    std::string mReturnedText;
    Settings mSettings;
};

}  // namespace IPWorksKit
