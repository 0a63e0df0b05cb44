#pragma once

#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"

namespace IPWorksKit {

// A component this build of the kit does not offer yet: it can be created and destroyed, and
// every property and method fails with IPWORKS_ERROR_UNAVAILABLE and a text that names it.
class UnavailableComponent : public Component {
public:
    explicit UnavailableComponent(const ComponentSetup& inSetup);
    ~UnavailableComponent() override;

    static const ComponentTable<UnavailableComponent>& Table();

    int RefuseProperty(int inNumber) override;
    int RefuseMethod(int inNumber) override;

private:
    int FailUnavailable();
};

}  // namespace IPWorksKit
