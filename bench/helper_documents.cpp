// What the check of a downloaded file against the application the desktop would start for it costs on
// a desktop with many installed applications: NotADocumentReason on a PDF for which no application is
// set (so that the installed entries are looked through), its first check after the applications
// changed and the checks after it, beside xdg-mime's own look-up of the default for the type (what
// xdg-open runs), in one run. The applications folder holds <entries> desktop entries and a MIME cache
// that lists them. Prints the seconds of the first check and the median seconds of the later ones and
// of xdg-mime.
//   bench_helper_documents [entries, default 3000] [runs, default 20]

#include "bench/ChildRun.h"
#include "helper/jobs/OpenableDocument.h"
#include "testing/TemporaryFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

double Median(std::vector<double> inValues)
{
    std::sort(inValues.begin(), inValues.end());
    return inValues[inValues.size() / 2];
}

template <class Work>
double Seconds(const Work& inWork)
{
    const auto start = std::chrono::steady_clock::now();
    inWork();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int entries = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    travok::testing::TemporaryFolder folder("bench-documents");
    const std::string applications = folder.File("system/applications");
    std::filesystem::create_directories(applications);
    std::filesystem::create_directories(folder.File("home/applications"));
    std::ofstream cache(applications + "/mimeinfo.cache");
    cache << "[MIME Cache]\n";
    for (int i = 0; i < entries; ++i) {
        const std::string type = "text/x-bench-" + std::to_string(i);
        std::ofstream(applications + "/bench-" + std::to_string(i) + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=Bench " << i << "\nExec=bench %f\nMimeType=" << type
            << ";text/x-bench;\n";
        cache << type << "=bench-" << i << ".desktop;\n";
    }
    cache.close();
    setenv("XDG_DATA_HOME", folder.File("home").c_str(), 1);
    setenv("XDG_DATA_DIRS", (folder.File("system") + ":/usr/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", folder.File("config-system").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    const std::string document = folder.File("report.pdf");
    std::ofstream(document) << "%PDF-1.4\n";
    const QString path = QString::fromStdString(document);
    // The applications as they stand for longer than a clock's tick: the later checks keep the walk.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    const double first = Seconds([&] { NotADocumentReason(path); });
    std::vector<double> later;
    std::vector<double> anchor;
    for (int run = 0; run < runs; ++run) {
        later.push_back(Seconds([&] { NotADocumentReason(path); }));
        anchor.push_back(bench::RunChild({"xdg-mime", "query", "default", "application/pdf"}).seconds);
    }
    std::printf("entries %d: first check %.4f s, later checks %.5f s (median of %d), xdg-mime %.4f s\n",
                entries, first, Median(later), runs, Median(anchor));
    return 0;
}
