/*
 * Defines the kit library's load and unload as functions that do nothing.
 */
#include "network/ipworks/GNIPWorksKitLibrary.h"

void GNIPWorksLoadLibrary(const GPathName&) {}

void GNIPWorksUnloadLibrary() {}
