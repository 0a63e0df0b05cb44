// The MIME component's property table against the kit's numbers.
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/mime/KitMIME.h"

#include <gtest/gtest.h>

TEST(KitMIME, PropertiesHaveTheKindsOfTheNumbers)
{
    EXPECT_TRUE(IPWorksKit::MIMEComponent::Table().MatchesKinds(IPWorks::MIMENumbers::kProperties));
}
