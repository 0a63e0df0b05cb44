#pragma once

#include "foundation/core/GTypes.h"

// The message ids of the foundation's failures and of the contexts they happen in: the
// ids that exceptions carry and that the string tables hold English texts for (see
// GException::RegisterStrings). Throwing code, texts and tests all name them from here.
struct GErrorID {
    // Failures of streams, codecs and operations.
    static constexpr int32 kGeneral = 2450;
    static constexpr int32 kOutOfMemory = 2451;
    static constexpr int32 kInvalidDataToDecode = 2452;
    static constexpr int32 kUnexpectedEndOfData = 2453;
    static constexpr int32 kCannotReadFile = 2454;
    static constexpr int32 kZLibFailure = 2455;
    static constexpr int32 kJPEGFailure = 2456;
    static constexpr int32 kBadPNGFilter = 2457;
    static constexpr int32 kTIFFFailure = 2458;
    static constexpr int32 kCanceled = 2459;
    static constexpr int32 kCannotOpenStreamFile = 2460;
    static constexpr int32 kJasperFailure = 2461;
    static constexpr int32 kInvalidDataToEncode = 2462;
    static constexpr int32 kBadAESKeyLength = 2463;
    static constexpr int32 kCannotWriteFile = 2464;

    // File-system failures, in the order of the classic file-manager codes (40000 to 40051) and the
    // application-launch codes after them.
    static constexpr int32 kDirectoryFull = 40000;
    static constexpr int32 kDiskFull = 40001;
    static constexpr int32 kVolumeNotFound = 40002;
    static constexpr int32 kIOError = 40003;
    static constexpr int32 kBadName = 40004;
    static constexpr int32 kFileNotOpen = 40005;
    static constexpr int32 kEndOfFile = 40006;
    static constexpr int32 kPositionBeforeStart = 40007;
    static constexpr int32 kFileTooLarge = 40008;
    static constexpr int32 kTooManyFilesOpen = 40009;
    static constexpr int32 kNotFound = 40010;
    static constexpr int32 kVolumeLockedByHardware = 40011;
    static constexpr int32 kFileLocked = 40012;
    static constexpr int32 kVolumeLockedBySoftware = 40013;
    static constexpr int32 kBusy = 40014;
    static constexpr int32 kDuplicate = 40015;
    static constexpr int32 kOpenForWriting = 40016;
    static constexpr int32 kInvalidParameter = 40017;
    static constexpr int32 kInvalidReferenceNumber = 40018;
    static constexpr int32 kVolumeOffline = 40019;
    static constexpr int32 kLockedForWriting = 40020;
    static constexpr int32 kNoSuchDrive = 40021;
    static constexpr int32 kNotMacDisk = 40022;
    static constexpr int32 kRenameFailed = 40023;
    static constexpr int32 kWriteNotPermitted = 40024;
    static constexpr int32 kFolderNotFound = 40025;
    static constexpr int32 kBadMove = 40026;
    static constexpr int32 kNoDesktopManager = 40027;
    static constexpr int32 kInternalFileSystemError = 40028;
    static constexpr int32 kDriverDisconnected = 40029;
    static constexpr int32 kFileIDNotFound = 40030;
    static constexpr int32 kFileIDExists = 40031;
    static constexpr int32 kIsAFolder = 40032;
    static constexpr int32 kDifferentVolumes = 40033;
    static constexpr int32 kCatalogChanged = 40034;
    static constexpr int32 kSameFile = 40035;
    static constexpr int32 kPositionTooLarge = 40036;
    static constexpr int32 kTooLargeForSystem = 40037;
    static constexpr int32 kInvalidFSRef = 40038;
    static constexpr int32 kInvalidForkName = 40039;
    static constexpr int32 kNullBuffer = 40040;
    static constexpr int32 kForkNotOpen = 40041;
    static constexpr int32 kReservedBitsSet = 40042;
    static constexpr int32 kNullCatalogInfo = 40043;
    static constexpr int32 kNotAFolder = 40044;
    static constexpr int32 kNoSuchFork = 40045;
    static constexpr int32 kNameTooLong = 40046;
    static constexpr int32 kEmptyName = 40047;
    static constexpr int32 kForkExists = 40048;
    static constexpr int32 kBadIteratorFlags = 40049;
    static constexpr int32 kUnknownIterator = 40050;
    static constexpr int32 kIteratorNotSupported = 40051;
    static constexpr int32 kUnknownError = 40052;
    static constexpr int32 kNotAnApplication = 40053;
    static constexpr int32 kDataUnavailable = 40054;
    static constexpr int32 kNoMatchingApplication = 40055;
    static constexpr int32 kMalformedData = 40056;
    static constexpr int32 kLaunchInProgress = 40057;
    static constexpr int32 kLaunchServicesUnreachable = 40058;
    static constexpr int32 kCannotHideExtension = 40059;

    // Bundles, packages and paths.
    static constexpr int32 kVersionNotFound = 40060;
    static constexpr int32 kPackageRootNotFound = 40061;
    static constexpr int32 kFrameworkRootNotFound = 40062;
    static constexpr int32 kUniqueNameFailed = 40063;
    static constexpr int32 kAccessDenied = 40064;
    static constexpr int32 kDestinationExists = 40065;
    static constexpr int32 kPathNotRelative = 40066;
    static constexpr int32 kPathNotAbsolute = 40067;
    static constexpr int32 kInvalidPath = 40068;
    static constexpr int32 kApplicationRootNotFound = 40069;
    static constexpr int32 kBundleNotFound = 40070;

    // Failures the operating system reports.
    static constexpr int32 kWin32HResultError = 40071;
    static constexpr int32 kWin32ShellError = 40072;
    static constexpr int32 kWin32SystemError = 40073;
    static constexpr int32 kUNIXSystemError = 40074;

    // Contexts: what the library was doing when a failure happened.
    static constexpr int32 kMoving = 40075;
    static constexpr int32 kCopying = 40076;
    static constexpr int32 kCopyingPermissions = 40077;
    static constexpr int32 kCreatingAlias = 40078;
    static constexpr int32 kOpeningInApplication = 40079;

    // Paths as URLs, and file locks.
    static constexpr int32 kURLNotSupported = 40090;
    static constexpr int32 kFilesNotLocked = 40091;
    static constexpr int32 kCouldNotLock = 40092;
    static constexpr int32 kLockFileInUse = 40093;
    static constexpr int32 kCreatedByAnotherUser = 40094;

    // Other applications.
    static constexpr int32 kApplicationNotOpened = 40100;
    static constexpr int32 kNoProcessNumber = 40101;
    static constexpr int32 kCannotBuildAppleEvent = 40102;
    static constexpr int32 kCannotSendAppleEvent = 40103;
    static constexpr int32 kCannotLaunch = 40104;
    static constexpr int32 kApplicationError = 40105;
    static constexpr int32 kCommandFailed = 40106;

    // Messages between processes.
    static constexpr int32 kNotListening = 40150;
    static constexpr int32 kBroadcastIncomplete = 40151;
    static constexpr int32 kTargetNotRunning = 40152;
    static constexpr int32 kMessageTooLarge = 40153;
    static constexpr int32 kUnknownIPCVersion = 40154;
    static constexpr int32 kEmptyMessage = 40155;

    // Shared memory.
    static constexpr int32 kSharedMemoryNoSpace = 40160;
    static constexpr int32 kSharedMemoryNoData = 40161;
    static constexpr int32 kSharedMemoryBadName = 40162;
    static constexpr int32 kSharedMemoryReadFailed = 40163;
    static constexpr int32 kSharedMemoryWriteFailed = 40164;
    static constexpr int32 kSharedMemoryOpenFailed = 40165;
    static constexpr int32 kSharedMemoryCreateFailed = 40166;
    static constexpr int32 kSharedMemoryMapFailed = 40167;
    static constexpr int32 kSharedMemorySizeMismatch = 40168;
    static constexpr int32 kSharedMemoryInitFailed = 40169;
    static constexpr int32 kSharedMemoryResizeFailed = 40170;
    static constexpr int32 kSharedMemoryTooManyInstances = 40171;

    // Mutexes and events.
    static constexpr int32 kMutexNotCreated = 40200;
    static constexpr int32 kMutexBadName = 40201;
    static constexpr int32 kMutexLockFailed = 40202;
    static constexpr int32 kMutexUnlockFailed = 40203;
    static constexpr int32 kMutexCreateFailed = 40204;
    static constexpr int32 kEventCreateFailed = 40205;
    static constexpr int32 kEventSetFailed = 40206;
    static constexpr int32 kEventReleaseFailed = 40207;

    // Loading code.
    static constexpr int32 kFrameworkLoadFailed = 40250;
    static constexpr int32 kMethodLoadFailed = 40251;
    static constexpr int32 kVariableLoadFailed = 40252;

    // Threads.
    static constexpr int32 kThreadResourcesExhausted = 40253;
    static constexpr int32 kThreadInvalidAttributes = 40254;
    static constexpr int32 kThreadPermissionDenied = 40255;
    static constexpr int32 kThreadCreateFailed = 40256;

    // Random numbers.
    static constexpr int32 kRandomAlreadyInitialized = 40270;

    // The platform file-system layer.
    static constexpr int32 kPlatformFileError = 40275;
    static constexpr int32 kInvalidSearchDomain = 40276;
    static constexpr int32 kInvalidFolderKind = 40277;
    static constexpr int32 kDateOfMissingItem = 40278;
    static constexpr int32 kAttributesUnreadable = 40279;
    static constexpr int32 kCannotCreateFile = 40280;
    static constexpr int32 kNotFoundOrUnreadable = 40281;

    // Buffers.
    static constexpr int32 kBufferTooLong = 40290;
};
