// A large job through the job manager beside curl, both against the web-service stand-in on
// 127.0.0.1: editJob (the service's answer, then the download into the job folder) and submitJob
// (a multipart upload of the same file). Each side runs as a process of its own; prints the median
// times of the transfers as each side times them, and the peak memory (largest ru_maxrss) of each.
//   bench_helper_jobs [size in MiB, default 1024] [runs, default 3]
// Needs curl on PATH and room for three copies of the file in $TMPDIR (else /tmp).

#include "bench/ChildRun.h"
#include "helper/jobs/JobManager.h"
#include "network/GNNetworkLibrary.h"
#include "network/support/JsonConversions.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;
using travok::testing::WebServiceStandInOptions;

constexpr const char* kToken = "bench-token";

[[noreturn]] void Die(const std::string& what)
{
    std::cerr << what << std::endl;
    std::exit(1);
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our side: the job manager in a process of its own, with its home in the given folder; the
// selection hook picks the file and keeps the edited one closed. Prints the edit's and the
// submission's seconds.
int RunJobs(int argc, char** argv, const std::string& url, const std::string& home, const std::string& file)
{
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("TRAVOK_HELPER_SELECTJOB1", QUrl::toPercentEncoding(QString::fromStdString(file)).constData(), 1);
    QCoreApplication application(argc, argv);
    if (!GNInitialize())
        Die("the network library did not start");
    double edit = 0, submit = 0;
    {
        JobManager jobs(nullptr);
        const QVariantMap common = {{"twsUrl", QString::fromStdString(url)}, {"token", kToken}};
        QVariantMap body = common;
        body.insert({{"jobId", "bench"}, {"jobName", "bench.bin"}});
        std::string error;
        auto start = std::chrono::steady_clock::now();
        if (!jobs.EditJob(VariantMapToJson(body, QJsonDocument::Compact).toStdString(), error))
            Die("editJob failed: " + error);
        edit = Since(start);

        const int id = jobs.SelectJob(-1, false, "").firstKey();
        body = common;
        body.insert({{"submitId", id}, {"flowId", "flow"}, {"objectId", "object"}});
        std::string jobId;
        std::vector<std::string> warnings;
        start = std::chrono::steady_clock::now();
        if (!jobs.SubmitJob(VariantMapToJson(body, QJsonDocument::Compact).toStdString(), jobId, error,
                            warnings))
            Die("submitJob failed: " + error);
        submit = Since(start);
    }
    GNTerminate();
    std::printf("%.6f %.6f\n", edit, submit);
    return 0;
}

using bench::ChildRun;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Print(const char* what, double mebibytes, const std::vector<double>& ours,
           const std::vector<double>& curl, long oursPeak, long curlPeak)
{
    std::printf("%-8s %7.0f %9.3f %9.3f %6.2f %9.1f %9.1f\n", what, mebibytes, Median(ours), Median(curl),
                Median(ours) / Median(curl), oursPeak / 1024.0, curlPeak / 1024.0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--jobs")
        return RunJobs(argc, argv, argv[2], argv[3], argv[4]);

    const long long mebibytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const unsigned long long bytes = static_cast<unsigned long long>(mebibytes) << 20;

    TemporaryFolder folder("travok-bench-jobs");
    WebServiceStandInOptions options;
    options.token = kToken;
    options.uploadFolder = folder.File("uploads");
    WebServiceStandIn service(options);
    service.AddGeneratedJob("bench", bytes, "bench.bin");
    const std::string source = folder.File("source.bin");
    {
        // The same bytes as a file for the uploads: curl's first download makes it.
        bench::RunChild({"curl", "-sSf", "-o", source, service.DownloadLink("bench")});
        if (!WebServiceStandIn::FileHasGeneratedContent(source, bytes))
            Die("the source file is not the job's content");
    }

    char self[4096];
    const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLength <= 0)
        Die("readlink /proc/self/exe");
    self[selfLength] = '\0';

    std::vector<double> oursEdit, oursSubmit, curlDownload, curlUpload;
    long oursPeak = 0, curlDownloadPeak = 0, curlUploadPeak = 0;
    const std::string timing = "%{time_total}\n";
    for (int i = 0; i < runs; ++i) {
        TemporaryFolder home("travok-bench-home");
        const ChildRun ours = bench::RunChild({self, "--jobs", service.Url(), home.Path(), source});
        double edit = 0, submit = 0;
        if (std::sscanf(ours.printed.c_str(), "%lf %lf", &edit, &submit) != 2)
            Die("no times from our side");
        if (!WebServiceStandIn::FileHasGeneratedContent(
                home.Path() + "/Documents/VelmoraTravokDocuments/bench/bench.bin", bytes))
            Die("our download is not the job's content");
        oursEdit.push_back(edit);
        oursSubmit.push_back(submit);
        oursPeak = std::max(oursPeak, ours.peakKiB);
        service.Reset();
        service.AddGeneratedJob("bench", bytes, "bench.bin");

        const std::string target = folder.File("target.bin");
        const ChildRun download =
            bench::RunChild({"curl", "-sSf", "-w", timing, "-o", target, service.DownloadLink("bench")});
        unlink(target.c_str());
        const ChildRun upload =
            bench::RunChild({"curl", "-sSf", "-w", timing, "-o", "/dev/null", "-H",
                             std::string("Authorization: Bearer ") + kToken, "-F", "flowId=flow", "-F",
                             "objectId=object", "-F", "file[0][path]=bench/bench.bin", "-F",
                             "file[0][file]=@" + source, service.Url("/api/v1/job")});
        curlDownload.push_back(std::atof(download.printed.c_str()));
        curlUpload.push_back(std::atof(upload.printed.c_str()));
        curlDownloadPeak = std::max(curlDownloadPeak, download.peakKiB);
        curlUploadPeak = std::max(curlUploadPeak, upload.peakKiB);
        service.Reset();
        service.AddGeneratedJob("bench", bytes, "bench.bin");
    }

    std::printf(
        "%d runs each against the web-service stand-in, medians in seconds; peak: largest resident set "
        "of a run, MiB (ours: one process doing both)\n",
        runs);
    std::printf("%-8s %7s %9s %9s %6s %9s %9s\n", "job", "MiB", "ours", "curl", "ratio", "ours peak",
                "curl peak");
    Print("edit", double(mebibytes), oursEdit, curlDownload, oursPeak, curlDownloadPeak);
    Print("submit", double(mebibytes), oursSubmit, curlUpload, oursPeak, curlUploadPeak);
    return 0;
}
