#include "EngineHarness.h"

#include <algorithm>

namespace engine_test {

void ReportedErrors::record(const boost::system::error_code& ec, const std::string& detail)
{
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back({ec, detail});
    changed_.notify_all();
}

bool ReportedErrors::wait_for_error(const boost::system::error_code& expected, std::chrono::seconds timeout)
{
    return wait_for_error([&](const boost::system::error_code& code) { return code == expected; }, timeout);
}

bool ReportedErrors::wait_for_error(const std::function<bool(const boost::system::error_code&)>& matches,
                                    std::chrono::seconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return std::any_of(reports_.begin(), reports_.end(),
                           [&](const Report& report) { return matches(report.code); });
    });
}

std::string ReportedErrors::detail_of(const boost::system::error_code& reported)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Report& report : reports_)
        if (report.code == reported)
            return report.detail;
    return "<not reported>";
}

void echo_request(const ResponsePtr& response, const RequestPtr& request)
{
    std::vector<std::string> fields;
    for (const auto& field : request->header)
        if (field.first != "Host")
            fields.push_back("field " + field.first + "=" + field.second + "\n");
    std::sort(fields.begin(), fields.end());
    std::string text = "method=" + request->method + "\npath=" + request->path
                       + "\nquery=" + request->query_string + "\nversion=" + request->protocol_version
                       + "\nbody=" + request->content->ReadAll() + "\n";
    for (const auto& field : fields)
        text += field;
    response->write(200, text);
}

}  // namespace engine_test
