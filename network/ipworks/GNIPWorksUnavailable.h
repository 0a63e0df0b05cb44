#pragma once

// Fails the creation of an implementation this build of the network library does not have yet:
// GNException GNErrorID::kInternal ("Internal network subsystem error: %1") with inWhat as %1.
[[noreturn]] void GNIPWorksThrowUnavailable(const char* inWhat);
