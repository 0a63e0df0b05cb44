#pragma once

#include "foundation/core/GReceiver.h"
#include "foundation/core/GTable.h"
#include "foundation/services/GIdleHandler.h"
#include "foundation/services/GStopwatch.h"

// Shares idle time (message 101) between idle handlers: at most one pass per quarter
// second, each pass calling handlers in rotation for a slice of 50 ms.
class GIdleTimeManager : private GReceiver<GEmptyMessage> {
public:
    static constexpr double kMinimumGap = 0.25;
    static constexpr double kSlice = 0.05;

    GIdleTimeManager() = default;
    ~GIdleTimeManager() override = default;

    static void CreateInstance();
    static void DeleteInstance();
    static GIdleTimeManager* GetInstance();

    // Handlers are not owned; their owner removes them before destroying them.
    void AddHandler(GIdleHandler* inHandler);
    void RemoveHandler(GIdleHandler* inHandler);
    bool HasHandlers() const { return !mHandlers.IsEmpty(); }
    // One step outside an idle pass; true while handlers remain.
    bool RunNextHandler();
    // Advances the rotation and returns the handler there without calling it.
    GIdleHandler* NextHandler();
    bool IsInIdleTime() const { return mInIdleTime; }

    void Receive(int32 inMessageID, const GEmptyMessage& inMessage) override;

private:
    GIdleHandler* Advance();
    void Step();
    void RunPass();
    void UpdateSubscription();

    GStopwatch mStopwatch;
    int32 mPosition = 0;
    GTable<GIdleHandler*> mHandlers;
    bool mInIdleTime = false;
};
