#pragma once

// Start and end of the platform layer, counted: only the first start and the last end
// install and remove the platform services.
bool PMacPlatformStartup();
void PMacPlatformShutdown();
// The steps of start and end without counting.
void PMacInstallPlatformServices();
void PMacRemovePlatformServices();
// Raises the soft limit of open files as far as allowed.
void PMacRaiseOpenFileLimit();
