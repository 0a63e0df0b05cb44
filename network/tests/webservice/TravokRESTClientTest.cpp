// The network layer's start with the table of the local services' ports.
#include "network/webservice/TravokRESTClient.h"

#include "foundation/core/GPathName.h"
#include "foundation/services/GFileSystem.h"
#include "network/tests/NetworkTestText.h"
#include "testing/TemporaryFolder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using travok::testing::TemporaryFolder;

// The special-folder ID that SetUp points at the temporary folder, so "Travok/PortsSettings.prefs"
// is read from there.
constexpr int32 kMakerSupportFolder = 53;
// A null fileValue means no ports file is written at all.
const char* const kNoFile = nullptr;

struct PortsCase {
    const char* name;
    const char* fileValue;           // kNoFile: no file at all
    std::vector<std::string> ports;  // data, dashboard, logger, analytics, processor, designer
    const char* logLine;             // empty: nothing logged
};

// SetUp redirects the folder and creates a log writer for "log/log.txt" in the temporary folder.
// TearDown calls Finalize before dropping the folder redirect.
class ServicePorts : public ::testing::TestWithParam<PortsCase> {
protected:
    void SetUp() override
    {
        GFileSystem::SetSpecialFolder(kMakerSupportFolder, GPathName(folder.Path().c_str()));
        logger = QSharedPointer<TravokCommunication::ProcessLogWriter>::create(
            QString::fromStdString(folder.File("log")), 0, "log.txt");
    }
    void TearDown() override
    {
        TravokRESTClient::Finalize();
        GFileSystem::ForgetSpecialFolder(kMakerSupportFolder);
    }
    // Writes a prefs file whose only entry is "FirstPortInRange", with the value quoted exactly as
    // given, including an empty value.
    void WritePortsFile(const std::string& inValue)
    {
        mkdir(folder.File("Travok").c_str(), 0700);
        std::ofstream(folder.File("Travok/PortsSettings.prefs"))
            << "#BEGINPREFS\n\"TravokServicesPortsRange\"\n#BEGINDICT\n\"FirstPortInRange\" \"" << inValue
            << "\"\n#ENDDICT\n#ENDPREFS\n";
    }
    std::string Log() const { return FileContent(folder.File("log/log.txt")); }
    // Reads the six ports in the order given in PortsCase's comment.
    static std::vector<std::string> Ports()
    {
        std::vector<std::string> ports;
        for (const char* name : {"TravokDataService", "TravokDashboardService", "TravokLogger",
                                 "TravokAnalyticsService", "TravokProcessorService", "TravokDesignerService"})
            ports.push_back(TravokRESTClient::GetServicePort(name).toStdString());
        return ports;
    }

    TemporaryFolder folder;
    QSharedPointer<TravokCommunication::ProcessLogWriter> logger;
};

// With no log line expected, the log file must be entirely empty, not just free of the "Invalid"
// line.
TEST_P(ServicePorts, FollowTheFirstPortInRange)
{
    const PortsCase& ports = GetParam();
    if (ports.fileValue != kNoFile)
        WritePortsFile(ports.fileValue);
    TravokRESTClient::Initialize(logger);
    EXPECT_EQ(Ports(), ports.ports);
    if (*ports.logLine == '\0')
        EXPECT_EQ(Log(), "");
    else
        EXPECT_NE(Log().find(ports.logLine), std::string::npos) << Log();
}

// Data and dashboard share the first port, and the others follow one each.
const std::vector<std::string> kDefaultPorts = {"55092", "55092", "55093", "55094", "55095", "55096"};
const char* const kInvalid = "[INFO] Invalid first port in 'PortsSettings.prefs' file: ";

// Traced: 60000 gives 60001 twice and then 60002 to 60005, so the ports start one above the file's
// value. 65530 still fits, with designer on 65535. 65531 would need 65536, so it is refused,
// logged, and the defaults apply. An empty value gives the defaults without a log line.
INSTANTIATE_TEST_SUITE_P(
    Files, ServicePorts,
    ::testing::Values(
        PortsCase{"NoFile", kNoFile, kDefaultPorts, ""},
        PortsCase{"SetTo60000", "60000", {"60001", "60001", "60002", "60003", "60004", "60005"}, ""},
        PortsCase{"Empty", "", kDefaultPorts, ""},
        PortsCase{"HighestThatFits", "65530", {"65531", "65531", "65532", "65533", "65534", "65535"}, ""},
        PortsCase{"NotANumber", "55o91", kDefaultPorts, kInvalid},
        PortsCase{"Negative", "-1", kDefaultPorts, kInvalid},
        PortsCase{"BeyondTheLastPort", "65531", kDefaultPorts, kInvalid},
        PortsCase{"BeyondThirtyTwoBits", "4294967296", kDefaultPorts, kInvalid}),
    [](const ::testing::TestParamInfo<PortsCase>& inInfo) { return std::string(inInfo.param.name); });

// The lookup is case-sensitive, so "travoklogger" is unknown. Each unknown name gives an empty
// port and a logged line.
TEST_F(ServicePorts, UnknownServiceNameIsEmptyAndLogged)
{
    TravokRESTClient::Initialize(logger);
    EXPECT_EQ(TravokRESTClient::GetServicePort("TravokLogger").toStdString(), "55093");
    EXPECT_TRUE(TravokRESTClient::GetServicePort("travoklogger").isEmpty());
    EXPECT_TRUE(TravokRESTClient::GetServicePort("TravokMailer").isEmpty());
    const std::string log = Log();
    EXPECT_NE(log.find("[INFO] Failed to find the default port for travoklogger\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[INFO] Failed to find the default port for TravokMailer\n"), std::string::npos)
        << log;
}

// The second Initialize picks up a file written after the first one. After Finalize, GetLogger
// still returns the logger that was passed in.
TEST_F(ServicePorts, SecondStartRereadsTheFile)
{
    TravokRESTClient::Initialize(logger);
    WritePortsFile("60000");
    TravokRESTClient::Initialize(logger);
    EXPECT_EQ(TravokRESTClient::GetServicePort("TravokDesignerService").toStdString(), "60005");
    TravokRESTClient::Finalize();
    EXPECT_EQ(TravokRESTClient::GetLogger(), logger);
}

}  // namespace
