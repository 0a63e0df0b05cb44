/*
 * Both lists in the table are empty, so the component has none of its own properties or methods.
 * RefuseProperty and RefuseMethod ignore the number they get and fail through FailUnavailable with
 * IPWORKS_ERROR_UNAVAILABLE and a text that names the component.
 */
#include "platform/ipworks/KitUnavailableComponent.h"

namespace IPWorksKit {

UnavailableComponent::UnavailableComponent(const ComponentSetup& inSetup) : Component(inSetup) {}

UnavailableComponent::~UnavailableComponent() = default;

const ComponentTable<UnavailableComponent>& UnavailableComponent::Table()
{
    static const ComponentTable<UnavailableComponent> sTable({}, {});
    return sTable;
}

int UnavailableComponent::RefuseProperty(int)
{
    return FailUnavailable();
}

int UnavailableComponent::RefuseMethod(int)
{
    return FailUnavailable();
}

int UnavailableComponent::FailUnavailable()
{
    return Fail(IPWORKS_ERROR_UNAVAILABLE,
                "The " + Name() + " component is not part of this build of the kit");
}

}  // namespace IPWorksKit
