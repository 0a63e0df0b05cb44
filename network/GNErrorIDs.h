#pragma once

#include "foundation/core/GTypes.h"

// The network message ids: the ids of every GNException, each with an English text of the network
// string table (GNException::RegisterMessages). Throwing code, texts and tests all name them from
// here. A name says what its text says; the ids of the texts of one component (OAuth, DNS, UDP)
// start with its name. 10111164, 10111175 and 10111177 have no text and no name.
struct GNErrorID {
    // Failures of a connection and its transfers, and of the server.
    static constexpr int32 kGeneral = 10111000;
    static constexpr int32 kInternal = 10111001;  // "Internal network subsystem error: %1"
    static constexpr int32 kFTPConnectionAlreadyOpen = 10111002;
    static constexpr int32 kInvalidServerName = 10111003;
    static constexpr int32 kCannotConnect = 10111004;
    static constexpr int32 kCannotResolveServerAddress = 10111005;
    static constexpr int32 kCannotReadFromServer = 10111006;
    static constexpr int32 kCannotWriteToServer = 10111007;
    static constexpr int32 kEndOfDataStream = 10111008;
    static constexpr int32 kBlockingOperationInProgress = 10111009;
    static constexpr int32 kOperationTimedOut = 10111010;
    static constexpr int32 kCannotSynchronizeWithServer = 10111011;
    static constexpr int32 kServerClosedConnection = 10111012;
    static constexpr int32 kServerNotReady = 10111013;
    static constexpr int32 kServerNotAvailable = 10111014;
    static constexpr int32 kUnknownServerProblem = 10111015;
    static constexpr int32 kCanceledByClient = 10111016;
    static constexpr int32 kConnectionReadOnly = 10111017;
    static constexpr int32 kConnectionWriteOnly = 10111018;
    static constexpr int32 kInvalidFileType = 10111019;
    static constexpr int32 kConnectionPassive = 10111020;
    static constexpr int32 kCannotDetermineServerAddress = 10111021;
    static constexpr int32 kCannotCreateLocalFile = 10111022;
    static constexpr int32 kCannotOpenLocalFile = 10111023;
    static constexpr int32 kCannotReadLocalFile = 10111024;
    static constexpr int32 kCannotWriteLocalFile = 10111025;
    static constexpr int32 kCannotLogIn = 10111026;
    static constexpr int32 kRemoteFileUnavailable = 10111027;
    static constexpr int32 kInsufficientServerStorage = 10111028;
    static constexpr int32 kInvalidCommand = 10111029;
    static constexpr int32 kInvalidCommandArgument = 10111030;
    static constexpr int32 kCommandNotImplemented = 10111031;
    static constexpr int32 kInvalidCommandSequence = 10111032;
    static constexpr int32 kNotLoggedIn = 10111033;
    static constexpr int32 kAccountRequired = 10111034;
    static constexpr int32 kCannotWriteFileToServer = 10111035;
    static constexpr int32 kServerStorageExceeded = 10111036;
    static constexpr int32 kInvalidFileName = 10111037;
    static constexpr int32 kUnexpectedServerResult = 10111038;
    static constexpr int32 kRestartNotSupported = 10111039;
    static constexpr int32 kNoFileList = 10111040;
    static constexpr int32 kCannotParseFileList = 10111041;
    static constexpr int32 kEndOfFileList = 10111042;
    static constexpr int32 kNotSupportedByServer = 10111043;
    static constexpr int32 kInvalidProxyType = 10111044;
    static constexpr int32 kCannotLogInToProxy = 10111045;
    static constexpr int32 kNoWildcardMatch = 10111046;
    static constexpr int32 kInvalidLocalPath = 10111047;
    static constexpr int32 kCannotResynchronizeWithProxy = 10111048;
    static constexpr int32 kCannotEstablishClientCredentials = 10111049;
    static constexpr int32 kCannotValidateServerCertificate = 10111050;
    static constexpr int32 kSecureNegotiationFailed = 10111051;
    // "Insufficient access rights to open a data connection"
    static constexpr int32 kNoDataConnectionRights = 10111052;
    static constexpr int32 kRetryOperation = 10111053;  // "The operation should be retried"
    static constexpr int32 kCannotLoadCSFTPL = 10111054;
    static constexpr int32 kCannotLoadCSMTPL32 = 10111055;
    static constexpr int32 kCannotLoadCSMSGL32 = 10111056;
    static constexpr int32 kCannotSetBinaryMode = 10111057;
    static constexpr int32 kCannotGoToSubfolder = 10111058;
    static constexpr int32 kCannotCreateSubfolder = 10111059;
    static constexpr int32 kDataConnectionWaitFailed = 10111060;

    // The system's socket errors.
    static constexpr int32 kTooManyOpenFiles = 10111061;
    static constexpr int32 kWouldBlock = 10111062;
    static constexpr int32 kNowInProgress = 10111063;
    static constexpr int32 kAlreadyInProgress = 10111064;
    static constexpr int32 kNotASocket = 10111065;
    static constexpr int32 kDestinationAddressRequired = 10111066;
    static constexpr int32 kMessageTooLong = 10111067;
    static constexpr int32 kWrongProtocolType = 10111068;
    static constexpr int32 kBadProtocolOption = 10111069;
    static constexpr int32 kProtocolNotSupported = 10111070;
    static constexpr int32 kSocketTypeNotSupported = 10111071;
    static constexpr int32 kNotSupportedOnSocket = 10111072;
    static constexpr int32 kProtocolFamilyNotSupported = 10111073;
    static constexpr int32 kAddressFamilyNotSupported = 10111074;
    static constexpr int32 kAddressInUse = 10111075;
    static constexpr int32 kCannotAssignAddress = 10111076;
    static constexpr int32 kNetworkDown = 10111077;
    static constexpr int32 kNetworkUnreachable = 10111078;
    static constexpr int32 kNetworkReset = 10111079;       // "Net dropped connection or reset"
    static constexpr int32 kConnectionAborted = 10111080;  // "Software caused connection abort"
    static constexpr int32 kConnectionReset = 10111081;
    static constexpr int32 kNoBufferSpace = 10111082;
    static constexpr int32 kSocketAlreadyConnected = 10111083;
    static constexpr int32 kSocketNotConnected = 10111084;
    static constexpr int32 kSocketShutDown = 10111085;     // "Can't send after socket shutdown"
    static constexpr int32 kTooManyReferences = 10111086;  // "Too many references, can't splice"
    static constexpr int32 kConnectionTimedOut = 10111087;
    static constexpr int32 kConnectionRefused = 10111088;
    static constexpr int32 kTooManySymbolicLinks = 10111089;
    static constexpr int32 kFileNameTooLong = 10111090;
    static constexpr int32 kHostDown = 10111091;
    static constexpr int32 kNoRouteToHost = 10111092;
    static constexpr int32 kDirectoryNotEmpty = 10111093;
    static constexpr int32 kTooManyProcesses = 10111094;
    static constexpr int32 kTooManyUsers = 10111095;
    static constexpr int32 kDiskQuotaExceeded = 10111096;
    static constexpr int32 kStaleFileHandle = 10111097;
    static constexpr int32 kTooManyRemoteLevels = 10111098;  // "Too many levels of remote in path"
    static constexpr int32 kWinsockVersionOutOfRange = 10111099;
    static constexpr int32 kWinsockNotLoaded = 10111100;

    // The name service.
    static constexpr int32 kHostNotFound = 10111101;
    // "Non-authoritative Host not found (try again or check DNS setup)"
    static constexpr int32 kHostNotFoundTryAgain = 10111102;
    // "Non-recoverable errors: FORMERR, REFUSED, NOTIMP"
    static constexpr int32 kNameServiceFailure = 10111103;
    // "The requested name is valid, but does not have an IP address at the Domain Name Server. ..."
    static constexpr int32 kNoAddressForName = 10111104;

    // The kit's components: state, settings, mail, MIME and files.
    static constexpr int32 kFirewallError = 10111105;
    static constexpr int32 kBusyPerformingAction = 10111106;
    static constexpr int32 kInvalidURLScheme = 10111107;
    static constexpr int32 kOperationInterrupted = 10111108;
    // "You cannot change the RemoteHost at this time. A connection is in progress"
    static constexpr int32 kCannotChangeRemoteHostWhileConnecting = 10111109;
    static constexpr int32 kFTPProtocolError = 10111110;
    static constexpr int32 kCommunicationError = 10111111;
    static constexpr int32 kNoRemoteFileToUpload = 10111112;
    static constexpr int32 kDataInterfaceError = 10111113;
    static constexpr int32 kDataConnectionAcceptFailed = 10111114;
    static constexpr int32 kDataConnectionSelectFailed = 10111115;
    static constexpr int32 kInterruptedSystemCall = 10111116;
    static constexpr int32 kRangeNotSupported = 10111117;
    // "You cannot change the RemotePort at this time. A connection is in progress"
    static constexpr int32 kCannotChangeRemotePortWhileConnecting = 10111118;
    static constexpr int32 kCannotOpenAttachedFile = 10111119;
    static constexpr int32 kAlreadyConnected = 10111120;
    // "You cannot change the LocalPort at this time. A connection is in progress"
    static constexpr int32 kCannotChangeLocalPortWhileConnecting = 10111121;
    // "You cannot change the LocalHost at this time. A connection is in progress"
    static constexpr int32 kCannotChangeLocalHostWhileConnecting = 10111122;
    static constexpr int32 kMustBeActive = 10111123;  // "The class must be active for this operation"
    // "You cannot change MaxLineLength at this time. A connection is in progress"
    static constexpr int32 kCannotChangeMaxLineLengthWhileConnecting = 10111124;
    static constexpr int32 kRemotePortZero = 10111125;
    // "Cannot change UseConnection option while the class is Active"
    static constexpr int32 kCannotChangeUseConnectionWhileActive = 10111126;
    // "Action impossible in present state of control"
    static constexpr int32 kImpossibleInPresentState = 10111127;
    static constexpr int32 kImpossibleWhileConnected = 10111128;
    static constexpr int32 kImpossibleWhileListening = 10111129;
    static constexpr int32 kAlreadyConnecting = 10111130;
    static constexpr int32 kConnectFirst = 10111131;  // "You need to connect first"
    static constexpr int32 kDroppedByRemoteHost = 10111132;
    static constexpr int32 kBadFileNumber = 10111133;
    static constexpr int32 kLocalFileError = 10111134;
    static constexpr int32 kInterruptedOrTimedOut = 10111135;  // "Operation interrupted or time out"
    static constexpr int32 kSMTPProtocolError = 10111136;
    static constexpr int32 kServerCommunicationError = 10111137;
    static constexpr int32 kNoMailServer = 10111138;
    static constexpr int32 kNoSender = 10111139;
    static constexpr int32 kNoRecipient = 10111140;
    static constexpr int32 kBusyExecutingMethod = 10111141;
    static constexpr int32 kCannotOpenLocalFileForReading = 10111142;
    static constexpr int32 kInvalidCookieIndex = 10111143;
    static constexpr int32 kNetworkSubsystemUnavailable = 10111144;
    static constexpr int32 kHTTPProtocolError = 10111145;
    static constexpr int32 kCannotLoadIPWorksFramework = 10111146;
    static constexpr int32 kCannotLoadIPWorksDLL = 10111147;
    static constexpr int32 kInvalidImageIndex = 10111148;
    static constexpr int32 kInvalidAttachmentIndex = 10111149;
    static constexpr int32 kCannotCreateFileForWriting = 10111150;
    static constexpr int32 kCannotOpenFileForReading = 10111151;
    static constexpr int32 kCannotReadFromFile = 10111152;
    static constexpr int32 kCannotWriteToFile = 10111153;
    static constexpr int32 kInvalidPartIndex = 10111154;
    static constexpr int32 kUnknownMIMEType = 10111155;
    static constexpr int32 kNoMIMEBoundary = 10111156;
    static constexpr int32 kNoFileGiven = 10111157;
    static constexpr int32 kClassBusy = 10111158;
    // "Could not create a temporary file to decode the data"
    static constexpr int32 kCannotCreateDecodingFile = 10111159;
    static constexpr int32 kCannotReadMessageFile = 10111160;
    static constexpr int32 kNoHeaderSeparator = 10111161;
    static constexpr int32 kNoSeparator = 10111162;
    static constexpr int32 kStreamNotSeekable = 10111163;

    // SFTP and FTP servers.
    static constexpr int32 kUnsupportedSFTPVersion = 10111165;
    static constexpr int32 kSFTPCommandFailed = 10111166;
    static constexpr int32 kRenameNotSupported = 10111167;
    static constexpr int32 kInvalidServerResponse = 10111168;
    static constexpr int32 kPathDoesNotExist = 10111169;
    // "You must set LocalFile/RemoteFile before attempt to download/upload"
    static constexpr int32 kNoLocalOrRemoteFile = 10111170;
    // "Cannot download file: LocalFile exists and Overwrite is set to false"
    static constexpr int32 kLocalFileExistsOnDownload = 10111171;
    static constexpr int32 kOperationAborted = 10111172;
    static constexpr int32 kUnsupportedServerType = 10111173;
    static constexpr int32 kPassiveNotSupported = 10111174;
    static constexpr int32 kCannotLoadSSHLibrary = 10111176;

    // Directories: the texts take a result code and its description as %1 and %2.
    static constexpr int32 kActiveDirectoryBindError = 10111178;
    static constexpr int32 kLDAPBindError = 10111179;
    static constexpr int32 kLDAPSearchError = 10111180;
    static constexpr int32 kBaseDNSearchError = 10111181;
    static constexpr int32 kActiveDirectoryServerNameError = 10111182;
    static constexpr int32 kActiveDirectoryServerPortError = 10111183;
    static constexpr int32 kActiveDirectoryDNError = 10111184;
    static constexpr int32 kActiveDirectoryPasswordError = 10111185;
    // The bind after the server name, port, DN and password; the same text as kActiveDirectoryBindError.
    static constexpr int32 kActiveDirectoryBindStepError = 10111186;
    static constexpr int32 kUnknownActiveDirectoryError = 10111187;

    // Local files, code pages and security.
    static constexpr int32 kCannotOpenFile = 10111188;
    static constexpr int32 kCannotConvertToCodePage = 10111189;
    static constexpr int32 kLocalFileExists = 10111190;  // "LocalFile already exists and Overwrite is False"
    static constexpr int32 kCannotLoadSecurityLibrary = 10111191;
    static constexpr int32 kCannotOpenCertificateStore = 10111192;
    static constexpr int32 kCertificateNotFound = 10111193;
    static constexpr int32 kCannotAcquireCredentials = 10111194;
    static constexpr int32 kCertificateChainNotFound = 10111195;
    static constexpr int32 kCannotVerifyCertificateChain = 10111196;
    static constexpr int32 kHandshakeFailed = 10111197;
    static constexpr int32 kCertificateVerificationFailed = 10111198;
    static constexpr int32 kClientCertificateNotFound = 10111199;
    static constexpr int32 kServerCertificateNotFound = 10111200;
    static constexpr int32 kEncryptionFailed = 10111201;
    static constexpr int32 kDecryptionFailed = 10111202;

    // REST arguments, FTP commands, a refused FTP certificate, remote host addresses.
    static constexpr int32 kInvalidRESTArgument = 10111203;
    static constexpr int32 kOperationFailed = 10111204;  // "Failed to execute operation %1: %2"
    static constexpr int32 kCannotCreateFTPExecutor = 10111205;
    // "Aborted FTP executor %2: failed to send command %1"
    static constexpr int32 kFTPExecutorAborted = 10111206;
    // "Error verifying certificate: %1"
    static constexpr int32 kCertificateVerificationFailedWithReason = 10111207;
    // "The RemoteHost address is invalid (0.0.0.0)"
    static constexpr int32 kInvalidRemoteHostAddress = 10111208;

    // OAuth.
    static constexpr int32 kOAuthInvalidParamIndex = 10111209;  // "Invalid param index (out of range)"
    static constexpr int32 kOAuthNoToken = 10111210;
    static constexpr int32 kOAuthNoAuthorizationURL = 10111211;
    static constexpr int32 kOAuthNoClientID = 10111212;
    static constexpr int32 kOAuthNoClientSecret = 10111213;
    static constexpr int32 kOAuthNoRequestTokenURL = 10111214;
    static constexpr int32 kOAuthUnknownSignatureMethod = 10111215;
    static constexpr int32 kOAuthInvalidURL = 10111216;
    static constexpr int32 kOAuthCryptographicError = 10111217;
    static constexpr int32 kOAuthNoVerifier = 10111218;
    static constexpr int32 kOAuthNoAccessTokenURL = 10111219;
    static constexpr int32 kOAuthProtocolError = 10111220;
    static constexpr int32 kOAuthInvalidData = 10111221;

    // DNS.
    static constexpr int32 kDNSNoRecordsFound = 10111222;
    static constexpr int32 kDNSInvalidRecordIndex = 10111223;
    static constexpr int32 kDNSInvalidFieldIndex = 10111224;  // "Invalid field index for record type"
    static constexpr int32 kDNSInvalidRecordSource = 10111225;
    static constexpr int32 kDNSUnknownRecordType = 10111226;
    static constexpr int32 kDNSCannotDetermineServerAddress = 10111227;
    static constexpr int32 kDNSCannotParseAddress = 10111228;

    // UDP: the settings that cannot change while the component is active, and the message sizes.
    static constexpr int32 kUDPAlreadyActive = 10111229;
    static constexpr int32 kUDPCannotChangeLocalPort = 10111230;
    static constexpr int32 kUDPCannotChangeMaxPacketSize = 10111231;
    static constexpr int32 kUDPCannotChangeShareLocalPort = 10111232;
    static constexpr int32 kUDPCannotChangeRemoteHost = 10111233;
    static constexpr int32 kUDPCannotChangeRemotePort = 10111234;
    static constexpr int32 kUDPRemotePortZero = 10111235;
    static constexpr int32 kUDPCannotChangeUseConnection = 10111236;
    static constexpr int32 kUDPMessageTooLong = 10111237;  // "Message can't be longer than MaxPacketSize"
    static constexpr int32 kUDPMessageTooShort = 10111238;

    // Downloads into a file. "Not enough free disk space for the download: %1"
    static constexpr int32 kNotEnoughDiskSpace = 10111239;
    // "The answer's content cannot be decoded: %1"
    static constexpr int32 kUndecodableContent = 10111240;
};
