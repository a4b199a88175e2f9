// Load + save of a large settings-like XML property list: `plisttool resave`
// beside a pugixml program that loads the same file and saves it with the same
// durability (plist_pugixml_resave), each a process of its own, timed whole with
// its own peak memory. Prints the medians and our ratios at full size and at a
// tenth of it, and how our time grows with the size.
//
//   plist_bench [--records N] [--reps N] [--keep]
//
// This program stays small and free of Qt: a child started with posix_spawn
// inherits its parent's peak memory at exec, which would floor both figures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

// A settings-like file in the writer's own layout (so that a resave gives the
// same bytes back): group records in one array, small nested dictionaries in
// another. Written as it is made, never held whole.
bool generate(const fs::path &path, int records)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n<dict>\n"
               "\t<key>Top</key>\n\t<integer>120</integer>\n"
               "\t<key>Left</key>\n\t<integer>80</integer>\n"
               "\t<key>PortName</key>\n\t<string>ttyUSB0</string>\n"
               "\t<key>GroupMessages</key>\n\t<array>\n",
               f);
    for (int g = 0; g < records; ++g) {
        std::string record = "Group " + std::to_string(g) + "[";
        for (int m = 0; m < 20; ++m) {
            const int length = 20 + (g * 7 + m * 13) % 61;
            record += "Msg" + std::to_string(m) + "[" + std::string(size_t(length), char('a' + (g + m) % 26)) + "]";
        }
        std::fprintf(f, "\t\t<string>%s</string>\n", record.c_str());
    }
    std::fputs("\t</array>\n\t<key>Items</key>\n\t<array>\n", f);
    for (int i = 0; i < records; ++i) {
        std::fprintf(f,
                     "\t\t<dict>\n"
                     "\t\t\t<key>id</key>\n\t\t\t<integer>%d</integer>\n"
                     "\t\t\t<key>name</key>\n\t\t\t<string>item %d</string>\n"
                     "\t\t\t<key>scale</key>\n\t\t\t<real>%.10g</real>\n"
                     "\t\t\t<key>enabled</key>\n\t\t\t<%s/>\n"
                     "\t\t\t<key>offsets</key>\n\t\t\t<array>\n"
                     "\t\t\t\t<integer>%d</integer>\n\t\t\t\t<integer>%d</integer>\n\t\t\t\t<integer>%d</integer>\n"
                     "\t\t\t</array>\n"
                     "\t\t\t<key>window</key>\n\t\t\t<dict>\n"
                     "\t\t\t\t<key>left</key>\n\t\t\t\t<integer>%d</integer>\n"
                     "\t\t\t\t<key>top</key>\n\t\t\t\t<integer>%d</integer>\n"
                     "\t\t\t</dict>\n"
                     "\t\t</dict>\n",
                     i, i, 1.0 + i / 1024.0, i % 3 != 0 ? "true" : "false", i * 3, i * 3 + 1, i * 3 + 2, i % 800,
                     i % 600);
    }
    std::fputs("\t</array>\n</dict>\n</plist>\n", f);
    return std::fclose(f) == 0;
}

// One run of a program: wall time from spawn to its end, its CPU time and its
// peak resident memory, all from wait4 on that one child.
struct Run
{
    double wallMs = 0;
    double cpuMs = 0;
    double peakMiB = 0;
};

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool runProcess(const std::string &program, const std::vector<std::string> &args, Run &run)
{
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double start = nowMs();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    run.wallMs = nowMs() - start;
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.peakMiB = double(usage.ru_maxrss) / 1024.0; // KiB on Linux
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", program.c_str());
        return false;
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Column
{
    std::vector<double> wall, cpu, peak;
    void add(const Run &r)
    {
        wall.push_back(r.wallMs);
        cpu.push_back(r.cpuMs);
        peak.push_back(r.peakMiB);
    }
};

struct Figures
{
    double bytes = 0;
    Column ours, pugi;
    bool sameOutput = false;
};

// Our output and pugixml's line by line; pugixml writes empty elements as
// "<true />", which counts as our "<true/>".
bool sameOutput(const fs::path &ours, const fs::path &theirs)
{
    std::ifstream a(ours, std::ios::binary), b(theirs, std::ios::binary);
    std::string la, lb;
    while (a && b) {
        const bool ga = bool(std::getline(a, la));
        const bool gb = bool(std::getline(b, lb));
        if (ga != gb)
            return false;
        if (!ga)
            return true;
        if (lb.size() >= 3 && lb.compare(lb.size() - 3, 3, " />") == 0)
            lb.erase(lb.size() - 3, 1);
        if (la != lb)
            return false;
    }
    return false;
}

bool measure(const fs::path &dir, int records, int reps, const std::string &plisttool, const std::string &yardstick,
             Figures &f)
{
    const fs::path in = dir / ("settings-" + std::to_string(records) + ".plist");
    const fs::path pugiOut = dir / ("settings-" + std::to_string(records) + ".pugixml.plist");
    if (!generate(in, records))
        return false;
    f.bytes = double(fs::file_size(in));
    // plisttool saves in place and gives the same bytes back, so every run reads
    // the same file. One unmeasured run each first: the file in the page cache.
    for (int r = -1; r < reps; ++r) {
        Run a, b;
        if (!runProcess(plisttool, {"resave", in.string()}, a) || !runProcess(yardstick, {in.string(), pugiOut}, b))
            return false;
        if (r >= 0) {
            f.ours.add(a);
            f.pugi.add(b);
        }
    }
    f.sameOutput = sameOutput(in, pugiOut);
    return true;
}

void print(const char *label, const Figures &f)
{
    std::printf("%s: %.1f MB%s\n", label, f.bytes / 1e6,
                f.sameOutput ? ", both wrote the same text" : ", the outputs DIFFER");
    const auto row = [](const char *name, const Column &c) {
        std::printf("  %-20s wall %8.1f ms  cpu %8.1f ms  peak %7.1f MiB\n", name, median(c.wall), median(c.cpu),
                    median(c.peak));
    };
    row("plisttool resave", f.ours);
    row("pugixml yardstick", f.pugi);
}

double ratio(const Column &a, const Column &b, std::vector<double> Column::*m)
{
    return median(a.*m) / median(b.*m);
}

} // namespace

int main(int argc, char **argv)
{
    int records = 19000;
    int reps = 5;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--records") && i + 1 < argc) {
            records = std::max(10, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--reps") && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--keep")) {
            keep = true;
        } else {
            std::fputs("usage: plist_bench [--records N (default 19000)] [--reps N (default 5)] [--keep]\n"
                       "  --keep: leave the files in place (for a profiler) and say where\n",
                       stderr);
            return 2;
        }
    }

    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    const std::string plisttool = (here / "plisttool").string();
    const std::string yardstick = (here / "plist_pugixml_resave").string();
    if (!fs::exists(yardstick)) {
        std::printf("plist_pugixml_resave was not built (Debian: libpugixml-dev): nothing to compare with\n");
        return 1;
    }
    char pattern[] = "/tmp/wmmu-plist-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir(pattern);

    std::printf("medians of %d runs, each program a process of its own (wall time from start to end,\n"
                "cpu time and peak resident memory of that process); both sync their output to disk\n\n",
                reps);
    Figures tenth, full;
    const bool ok = measure(dir, records / 10, reps, plisttool, yardstick, tenth)
        && measure(dir, records, reps, plisttool, yardstick, full);
    if (keep)
        std::printf("files kept in %s\n\n", dir.c_str());
    else
        fs::remove_all(dir);
    if (!ok)
        return 1;
    print("tenth", tenth);
    print("full", full);

    std::printf("\nours/pugixml            wall     cpu  peak memory\n");
    std::printf("  full  (%5.1f MB)     %5.2fx  %5.2fx  %5.2fx   (targets: wall 1.5x, memory 1.6x)\n", full.bytes / 1e6,
                ratio(full.ours, full.pugi, &Column::wall), ratio(full.ours, full.pugi, &Column::cpu),
                ratio(full.ours, full.pugi, &Column::peak));
    std::printf("  tenth (%5.1f MB)     %5.2fx  %5.2fx  %5.2fx   (target: wall 2x)\n", tenth.bytes / 1e6,
                ratio(tenth.ours, tenth.pugi, &Column::wall), ratio(tenth.ours, tenth.pugi, &Column::cpu),
                ratio(tenth.ours, tenth.pugi, &Column::peak));
    std::printf("growth: %.1fx the size took %.2fx the wall time, %.2fx the cpu time (target: 10x in 10.5x)\n",
                full.bytes / tenth.bytes, median(full.ours.wall) / median(tenth.ours.wall),
                median(full.ours.cpu) / median(tenth.ours.cpu));
    return 0;
}
