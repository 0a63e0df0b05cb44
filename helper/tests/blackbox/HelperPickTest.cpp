/*
 * Sets the helper's selection hook variables, starts the real helper and talks to it over HTTP on
 * the port it serves. Pick must run before Send, Select and Submit, because it fills port. The
 * free functions write and read picked files and search a JSON body for text.
 */
#include "helper/tests/blackbox/HelperPickTest.h"

#include "testing/UnprivilegedUser.h"

#include <QByteArray>

#include <filesystem>
#include <fstream>

namespace helpertest {

namespace fs = std::filesystem;

HelperPickTest::HelperPickTest()
{
    travok::testing::WebServiceStandInOptions options;
    options.token = "secret";
    service = std::make_unique<travok::testing::WebServiceStandIn>(options);
}

void HelperPickTest::Pick(const std::vector<std::vector<std::string>>& selections)
{
    // Selection i goes in variable TRAVOK_HELPER_SELECTJOB(i+1), so the first selection is
    // SELECTJOB1.
    for (std::size_t i = 0; i < selections.size(); ++i) {
        QByteArray value;
        for (const std::string& path : selections[i])
            value += (value.isEmpty() ? "" : ";") + QByteArray::fromStdString(path);
        // Set before Start, so the started helper sees every selection.
        helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB" + std::to_string(i + 1),
                              value.toPercentEncoding().toStdString());
    }
    ASSERT_TRUE(helper.Start());
    port = helper.WaitUntilServing();
    // A port of 0 means the helper never served; its standard error shows why.
    ASSERT_NE(port, 0) << "the helper did not serve: " << helper.StandardError();
}

httptest::Reply HelperPickTest::Send(const std::string& method, const std::string& path,
                                     const std::string& body)
{
    return helper.Exchange(
        port, httptest::MakeRequest(method, path, port,
                                    body.empty() ? "" : "Content-Type: application/json\r\n", body));
}

httptest::Reply HelperPickTest::Select()
{
    return Send("GET", "/api/v1/selectJob");
}

httptest::Reply HelperPickTest::Submit(int submitId)
{
    return Send("POST", "/api/v1/submitJob",
                "{\"flowId\":\"7\",\"objectId\":\"12\",\"submitId\":" + std::to_string(submitId)
                    + ",\"token\":\"secret\",\"twsUrl\":\"" + service->Url() + "\"}");
}

void HelperPickTest::HandOverPickedFiles()
{
    travok::testing::HandOverToUnprivilegedUser(files.Path());
}

void WritePickedFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string ContentOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool HasText(const std::string& body, const std::string& text)
{
    std::string escaped;
    for (const char c : text)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return body.find(escaped) != std::string::npos;
}

}  // namespace helpertest
