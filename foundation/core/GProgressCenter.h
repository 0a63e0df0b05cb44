#pragma once

#include "foundation/core/GAutoPtr.h"

class GProgressor;

// The source side of progress for long operations: nested operations declare the
// share of the whole they cover, and the centre pushes the completed fraction
// into its progressor. An abort request surfaces as GAbortException at the next check.
class GProgressCenter {
public:
    GProgressCenter() = default;
    GProgressCenter(const GProgressCenter&) = delete;
    GProgressCenter& operator=(const GProgressCenter&) = delete;
    virtual ~GProgressCenter();

    // Opens a range covering inShare of the enclosing one; checks for an abort first.
    virtual void BeginRange(double inShare) = 0;
    virtual void RequestAbort();
    // Closes the innermost range and updates the progressor.
    virtual void UpdateProgressor() = 0;
    // An owned previous progressor is deleted.
    virtual void SetProgressor(GProgressor* inProgressor);
    virtual void ResetProgressor();
    // Throws GAbortException when an abort was requested, and clears the request.
    virtual void CheckAbort() = 0;

    void SetOwnsProgressor(bool inOwns) { mOwnsProgressor = inOwns; }
    GProgressor* GetProgressor() const { return mProgressor; }

    // Installs the process-wide centre and hands back the previous one, owned.
    static GAutoPtr<GProgressCenter> SetDefault(GProgressCenter* inCenter);
    static GProgressCenter* GetDefault();

protected:
    GProgressor* mProgressor = nullptr;
    bool mOwnsProgressor = true;
};
