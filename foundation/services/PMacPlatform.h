#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

class GString;

// Platform answers the foundation's text handling reads.

// Byte order of the foundation's 16-bit text: 0 = low byte first (mark FF FE), 1 = high byte first.
int32 PMacGetTextByteOrder();
// Whether the line end of the foundation's own text files holds a carriage return.
bool PMacLineEndHasCR();
// Whether it holds a line feed.
bool PMacLineEndHasLF();
// Fills both line-end flags at once.
void PMacGetLineEndFlags(bool& outHasCR, bool& outHasLF);

// The characters that separate path elements and extensions.
bool PMacInitPathCharacters();
void PMacTerminatePathCharacters();
uint16 PMacGetPathSeparator();
uint16 PMacGetExtensionSeparator();
uint16 PMacGetAltPathSeparator();
// 1 for the path separator, 2 for the alternative separator, 0 for any other character.
int32 PMacClassifyPathCharacter(uint16 inCharacter);

// The identifier of the bundle that holds the library's resources; empty means the program's own.
void PMacSetBundleIdentifier(const GBuffer& inIdentifier);
void PMacGetBundleIdentifier(GBuffer& outIdentifier);

// Operating system and machine.
// 0 macOS, 1 Linux, 2 Windows.
int32 PMacGetOSKind();
void PMacGetOSVersion(int32& outMajor, int32& outMinor, int32& outPatch);
// The library's code of a macOS release; 0 for any other system.
int32 PMacGetOSVersionCode();
void PMacSleepSeconds(int32 inSeconds);
void PMacSleepMilliseconds(int32 inMilliseconds);
// Processors online; 0 when unknown.
int32 PMacGetProcessorCount();
// The six bytes of each network interface's hardware address; true when there is one.
bool PMacGetMACAddressBytes(GTable<GBuffer>& outAddresses);

// The first of the user's languages that has a table among the available codes (such as
// "enUS"), matched by its first two letters; "enUS" when none has.
void PMacGetPreferredLanguage(const GTable<GBuffer>& inAvailable, GBuffer& outLanguage);
// Whether the first preferred language is Japanese.
bool PMacUseJapaneseScript();

// Start and end of the platform layer, counted: only the first start and the last end
// install and remove the platform services.
bool PMacPlatformStartup();
void PMacPlatformShutdown();
// The steps of start and end without counting.
void PMacInstallPlatformServices();
void PMacRemovePlatformServices();
// Raises the soft limit of open files as far as allowed.
void PMacRaiseOpenFileLimit();

// Texts about the machine and the user.
void PMacGetProcessorBrand(GString& outBrand);
bool PMacGetHostName(GString& outName);
// The real user's login name; false when the system has no entry for the user.
bool PMacGetUserName(GString& outName);
bool PMacGetUserFullName(GString& outName);
// Each hardware address as "00:1b:63:84:45:e6N"; true when there is one.
bool PMacGetMACAddresses(GTable<GString>& outAddresses);
// The user's first preferred language as Unicode text; empty when none is stated.
void PMacGetFirstPreferredLanguage(GString& outLanguage);
