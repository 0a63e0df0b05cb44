#pragma once

#include "foundation/core/GTypes.h"
#include "network/ipworks/GNIPWorksComponent.h"

// The settings an HTTP-speaking kit component gets before its first request, in this order;
// inProperty is the component's own number for the middle one (HTTP 55, WebUpload 56).
template <class T>
void GNIPWorksApplyTransferDefaults(GNIPWorksComponent<T>& ioComponent, int32 inProperty)
{
    ioComponent.KitConfig("InterruptImmediately=False");
    ioComponent.KitSetInt64(inProperty, 1);
    ioComponent.KitConfig("SelectWaitMillis=20");
}
