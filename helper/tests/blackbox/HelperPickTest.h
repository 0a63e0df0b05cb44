#pragma once

// The fixture of the black-box tests of selection and submission: the real Travok_Helper, its picks
// given by the selection hook, and the web-service stand-in it submits to.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/HttpTestClient.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace helpertest {

class HelperPickTest : public ::testing::Test {
protected:
    HelperPickTest();

    // One hook variable per selection, its paths (any bytes) joined by ";" and percent-encoded; then
    // the helper starts.
    void Pick(const std::vector<std::vector<std::string>>& selections);
    httptest::Reply Send(const std::string& method, const std::string& path, const std::string& body = "");
    // The next selection (GET selectJob).
    httptest::Reply Select();
    // submitJob of the submit into flow 7, object 12 of the stand-in.
    httptest::Reply Submit(int submitId);
    // Gives the folder of the picked files to the user the helper runs as
    // (HelperProcess::RunAsUnprivilegedUser); what a test makes there with the usual umask (022) is
    // readable by that user.
    void HandOverPickedFiles();

    PortTurn turn;
    std::unique_ptr<travok::testing::WebServiceStandIn> service;
    HelperProcess helper;
    travok::testing::TemporaryFolder files{"helper-picked"};
    unsigned short port = 0;
};

// Writes the file, making its folders.
void WritePickedFile(const std::string& path, const std::string& content);
// What the file holds.
std::string ContentOf(const std::string& path);
// Whether the body holds the text (the text's backslashes as JSON writes them).
bool HasText(const std::string& body, const std::string& text);

}  // namespace helpertest
