// What the job manager's checks for saves in progress cost on a busy desktop: submitJob of a folder of
// many subfolders and replaceJob of 1 MiB, each idle (no other process of the user) and beside other
// processes of the user that hold many descriptors open (regular files elsewhere, pipes and sockets,
// as a desktop's programs do), in one run against the web-service stand-in. replaceJob also where the
// job's folder cannot be watched (the user's inotify instances used up, as a user namespace of our
// side's own with a limit of 0 makes them: its folder is looked at through /proc), and both with the
// home on a share (bindfs for all users, FUSE on no local disk as sshfs and NFS are, in a mount
// namespace of the benchmark's own; run as root). Our side runs as a process of its own per round; run
// as root, it and the holders run as a user id of their own, so that the machine's other processes are
// none of the user's. Prints the median seconds of each operation idle and loaded, and their ratio.
//   bench_helper_save_checks [runs, default 5] [subfolders, default 300]
//       [submit holders x descriptors, default 300x100] [replace holders x descriptors, default 1600x50]

#include "bench/ChildRun.h"
#include "helper/jobs/JobManager.h"
#include "network/GNNetworkLibrary.h"
#include "network/support/JsonConversions.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;
using travok::testing::WebServiceStandInOptions;

constexpr const char* kToken = "bench-token";
// The user id that the holders and our side take when the benchmark runs as root.
constexpr uid_t kBenchUser = 61077;

[[noreturn]] void Die(const std::string& what)
{
    std::cerr << what << std::endl;
    std::exit(1);
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BecomeBenchUser()
{
    if (geteuid() != 0)
        return;
    if (setgid(kBenchUser) != 0 || setuid(kBenchUser) != 0)
        Die("cannot take the bench's user id");
    // As a user's own programs are: a change of user ids makes a process's /proc entries root's.
    prctl(PR_SET_DUMPABLE, 1);
}

void WriteTo(const std::string& file, const std::string& text)
{
    std::ofstream written(file);
    if (!(written << text) || !written.flush())
        Die("cannot write " + file);
}

// The user's inotify instances used up, as a user namespace of our own with a limit of 0 has them: the
// job's folder cannot be watched and is looked at through /proc. The user's processes are ours there too.
void UseUpInotifyInstances()
{
    const uid_t user = geteuid();
    const gid_t group = getegid();
    if (unshare(CLONE_NEWUSER) != 0)
        Die("no user namespace of our own");
    WriteTo("/proc/self/setgroups", "deny");
    WriteTo("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1");
    WriteTo("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1");
    WriteTo("/proc/sys/user/max_inotify_instances", "0");
}

// The file as a save of 10 seconds ago, at rest. Both times are set: bindfs ignores a change of the
// modification time alone.
void SaveAWhileAgo(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat saved {};
    if (stat(path.constData(), &saved) != 0)
        Die("stat " + path.toStdString());
    const timespec earlier[2] = {saved.st_atim, {saved.st_mtim.tv_sec - 10, saved.st_mtim.tv_nsec}};
    if (utimensat(AT_FDCWD, path.constData(), earlier, 0) != 0)
        Die("utimensat " + path.toStdString());
}

std::string Json(const QVariantMap& body)
{
    return VariantMapToJson(body, QJsonDocument::Compact).toStdString();
}

// Our side: "submit" selects the folder (the selection hook) and submits it, "replace" edits the job
// and replaces it once it is a save at rest, "look" does so where the job's folder cannot be watched,
// "saved" replaces it right after it was written; each as often as asked, printing the seconds of each
// submitJob or replaceJob.
int RunOurs(int argc, char** argv, const std::string& what, const std::string& url, const std::string& home,
            int times)
{
    BecomeBenchUser();
    if (what == "look")
        UseUpInotifyInstances();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    QCoreApplication application(argc, argv);
    if (!GNInitialize())
        Die("the network library did not start");
    {
        JobManager jobs(nullptr);
        const QVariantMap common = {{"twsUrl", QString::fromStdString(url)}, {"token", kToken}};
        std::string error;
        for (int i = 0; i < times; ++i) {
            QVariantMap body = common;
            std::chrono::steady_clock::time_point start;
            if (what == "submit") {
                const int id = jobs.SelectJob(-1, true, "").firstKey();
                body.insert(
                    {{"submitId", id}, {"flowId", "flow"}, {"objectId", "object"}, {"jobFolder", true}});
                std::string jobId;
                std::vector<std::string> warnings;
                start = std::chrono::steady_clock::now();
                if (!jobs.SubmitJob(Json(body), jobId, error, warnings))
                    Die("submitJob failed: " + error);
            } else {
                body.insert({{"jobId", "bench"}, {"jobName", "bench.bin"}});
                if (!jobs.EditJob(Json(body), error))
                    Die("editJob failed: " + error);
                if (what != "saved")
                    SaveAWhileAgo(JobManager::DownloadFolder() + "/bench/bench.bin");
                std::vector<std::string> warnings;
                start = std::chrono::steady_clock::now();
                if (!jobs.ReplaceJob(Json(body), error, warnings))
                    Die("replaceJob failed: " + error);
            }
            std::printf("%.6f\n", Since(start));
        }
    }
    GNTerminate();
    return 0;
}

// Processes of the user that hold descriptors open until they go: half of them regular files in a
// folder of their own (some open for writing), a quarter pipes, a quarter sockets.
class Holders {
public:
    Holders(int processes, int descriptors, const std::string& folder)
    {
        int control[2];
        if (pipe2(control, O_CLOEXEC) != 0)
            Die("pipe2");
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid < 0)
                Die("fork");
            if (pid == 0) {
                close(control[1]);
                Hold(descriptors, folder + "/held-" + std::to_string(i % 16), control[0]);
            }
            mProcesses.push_back(pid);
        }
        close(control[0]);
        mControl = control[1];
        // Each says it is ready by holding its descriptors: wait until all are.
        WaitUntilHeld(descriptors);
    }
    ~Holders()
    {
        close(mControl);
        for (const pid_t pid : mProcesses)
            waitpid(pid, nullptr, 0);
    }
    Holders(const Holders&) = delete;
    Holders& operator=(const Holders&) = delete;

private:
    [[noreturn]] static void Hold(int descriptors, const std::string& file, int control)
    {
        BecomeBenchUser();
        const rlimit limit = {rlim_t(descriptors + 64), rlim_t(descriptors + 64)};
        setrlimit(RLIMIT_NOFILE, &limit);
        for (int held = 0; held < descriptors;) {
            int pair[2];
            if (held % 4 == 0 && held + 1 < descriptors && pipe(pair) == 0)
                held += 2;
            else if (held % 4 == 2 && held + 1 < descriptors
                     && socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0)
                held += 2;
            else if (open(file.c_str(), (held % 8 == 1 ? O_RDWR : O_RDONLY) | O_CREAT, 0600) >= 0)
                held += 1;
            else
                _exit(1);
        }
        char ignored;
        while (read(control, &ignored, 1) != 0) {
        }
        _exit(0);
    }

    void WaitUntilHeld(int descriptors) const
    {
        for (const pid_t pid : mProcesses) {
            for (;;) {
                std::error_code error;
                int count = 0;
                for (auto it =
                         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
                     !error && it != std::filesystem::directory_iterator(); it.increment(error))
                    ++count;
                if (count >= descriptors)
                    break;
                usleep(1000);
            }
        }
    }

    std::vector<pid_t> mProcesses;
    int mControl = -1;
};

void MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0)
        Die("mkdir " + path);
}

// The backing folder as a share at the mount point, for all users, until the object ends: bindfs, in a
// mount namespace of this process's own, which our side's processes inherit.
class Share {
public:
    Share(const std::string& backing, const std::string& mountPoint) : mMountPoint(mountPoint)
    {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            Die("no mount namespace of our own (run as root)");
        MakeFolder(mountPoint);
        mBindfs = fork();
        if (mBindfs < 0)
            Die("fork");
        if (mBindfs == 0) {
            execlp("bindfs", "bindfs", "-f", "-o", "allow_other", backing.c_str(), mountPoint.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        constexpr long kFuseMagic = 0x65735546;
        for (struct statfs mounted{};
             statfs(mountPoint.c_str(), &mounted) != 0 || mounted.f_type != kFuseMagic;) {
            if (waitpid(mBindfs, nullptr, WNOHANG) != 0)
                Die("bindfs did not mount the share");
            usleep(10000);
        }
    }
    ~Share()
    {
        umount2(mMountPoint.c_str(), MNT_DETACH);
        kill(mBindfs, SIGTERM);
        waitpid(mBindfs, nullptr, 0);
    }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

private:
    std::string mMountPoint;
    pid_t mBindfs = -1;
};

// A folder of subfolders, one small file in each.
void MakePickedFolder(const std::string& folder, int subfolders)
{
    MakeFolder(folder);
    for (int i = 0; i < subfolders; ++i) {
        const std::string subfolder = folder + "/part-" + std::to_string(i);
        MakeFolder(subfolder);
        std::ofstream(subfolder + "/page.txt") << "page " << i << "\n";
    }
}

void GiveToBenchUser(const std::string& folder)
{
    if (geteuid() != 0)
        return;
    if (chown(folder.c_str(), kBenchUser, kBenchUser) != 0)
        Die("chown " + folder);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (lchown(entry.path().c_str(), kBenchUser, kBenchUser) != 0)
            Die("chown " + entry.path().string());
}

std::vector<double> TimesOf(const std::string& printed)
{
    std::vector<double> times;
    std::istringstream lines(printed);
    for (double seconds = 0; lines >> seconds;)
        times.push_back(seconds);
    return times;
}

struct Load {
    int processes;
    int descriptors;
};

Load LoadOf(const char* text)
{
    Load load{};
    if (std::sscanf(text, "%dx%d", &load.processes, &load.descriptors) != 2)
        Die(std::string("not <processes>x<descriptors>: ") + text);
    return load;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--ours")
        return RunOurs(argc, argv, argv[2], argv[3], argv[4], std::atoi(argv[5]));

    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int subfolders = argc > 2 ? std::atoi(argv[2]) : 300;
    const Load submitLoad = LoadOf(argc > 3 ? argv[3] : "300x100");
    const Load replaceLoad = LoadOf(argc > 4 ? argv[4] : "1600x50");

    TemporaryFolder folder("travok-bench-saves");
    WebServiceStandInOptions options;
    options.token = kToken;
    options.uploadFolder = folder.File("uploads");
    WebServiceStandIn service(options);
    service.AddGeneratedJob("bench", 1 << 20, "bench.bin");
    const std::string picked = folder.File("picked");
    MakePickedFolder(picked, subfolders);
    const std::string heldFolder = folder.File("held");
    MakeFolder(heldFolder);
    // The share's picked folder and homes, in a backing folder that bindfs shows.
    const std::string backing = folder.File("backing");
    const bool shares = geteuid() == 0;
    if (shares) {
        MakeFolder(backing);
        MakePickedFolder(backing + "/picked", subfolders);
        MakeFolder(backing + "/homes");
    }
    GiveToBenchUser(folder.Path());
    std::optional<Share> share;
    if (shares)
        share.emplace(backing, folder.File("share"));

    char self[4096];
    const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLength <= 0)
        Die("readlink /proc/self/exe");
    self[selfLength] = '\0';

    int homes = 0;
    auto ours = [&](const std::string& what, bool onShare) {
        std::optional<TemporaryFolder> localHome;
        std::string home;
        if (onShare) {
            const std::string name = "/homes/" + std::to_string(++homes);
            MakeFolder(backing + name);
            GiveToBenchUser(backing + name);
            home = folder.File("share") + name;
        } else {
            localHome.emplace("travok-bench-home");
            GiveToBenchUser(localHome->Path());
            home = localHome->Path();
        }
        const std::string selected = onShare ? folder.File("share") + "/picked" : picked;
        // One selection per submission.
        for (int i = 1; i <= 3; ++i)
            setenv(("TRAVOK_HELPER_SELECTJOB" + std::to_string(i)).c_str(),
                   QUrl::toPercentEncoding(QString::fromStdString(selected)).constData(), 1);
        const std::vector<double> times =
            TimesOf(bench::RunChild({self, "--ours", what, service.Url(), home, "3"}).printed);
        if (times.size() != 3)
            Die("no times from our side");
        service.Reset();
        service.AddGeneratedJob("bench", 1 << 20, "bench.bin");
        // The first of each process warms its caches.
        return Median({times[1], times[2]});
    };

    struct Case {
        std::string name;
        std::string what;
        bool onShare;
        Load load;
        std::vector<double> idle, loaded;
    };
    const std::string replaceLoadText =
        std::to_string(replaceLoad.processes) + "x" + std::to_string(replaceLoad.descriptors);
    std::vector<Case> cases = {
        {"submitJob, " + std::to_string(subfolders) + " subfolders, " + std::to_string(submitLoad.processes)
             + "x" + std::to_string(submitLoad.descriptors),
         "submit",
         false,
         submitLoad,
         {},
         {}},
        {"replaceJob, 1 MiB, " + replaceLoadText, "replace", false, replaceLoad, {}, {}},
        {"replaceJob, no watch (looks), " + replaceLoadText, "look", false, replaceLoad, {}, {}},
    };
    if (shares) {
        cases.push_back({"submitJob on a share", "submit", true, submitLoad, {}, {}});
        cases.push_back({"replaceJob on a share, at rest", "replace", true, replaceLoad, {}, {}});
        cases.push_back({"replaceJob on a share, just saved", "saved", true, replaceLoad, {}, {}});
    }
    for (int i = 0; i < runs; ++i) {
        for (Case& theCase : cases) {
            theCase.idle.push_back(ours(theCase.what, theCase.onShare));
            const Holders holders(theCase.load.processes, theCase.load.descriptors, heldFolder);
            theCase.loaded.push_back(ours(theCase.what, theCase.onShare));
        }
    }

    std::printf(
        "%d runs, medians in seconds (each run: the median of the 2nd and 3rd operation of a process)\n",
        runs);
    std::printf("%-45s %9s %9s %6s\n", "operation", "idle", "loaded", "ratio");
    for (const Case& theCase : cases)
        std::printf("%-45s %9.3f %9.3f %6.2f\n", theCase.name.c_str(), Median(theCase.idle),
                    Median(theCase.loaded), Median(theCase.loaded) / Median(theCase.idle));
    return 0;
}
