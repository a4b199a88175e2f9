// Start-up time of the utility beside a minimal Qt Widgets program, in one run.
//
//   wmmu_bench_startup [repetitions]     (default 15)
//
// See the text printed by printMethod() for how it is measured.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Declared here so that posix_spawn hands each child this process's environment, including any
// QT_QPA_PLATFORM that main sets before the first run.
extern char **environ;

namespace fs = std::filesystem;

namespace {

// Each wait for more output gets this limit; a child that writes nothing for 30 s is killed and
// its run fails.
constexpr int ChildTimeoutMs = 30000;

// Nanoseconds on CLOCK_MONOTONIC, the clock the children print in their "idle" and "mark" lines,
// so subtracting gives time since the spawn; 2 s and 500 ns give 2000000500.
long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One child's results; every time is in ms counted from just before posix_spawn.
struct Run
{
    double ms = 0;                       // process start to idle
    std::map<std::string, double> marks; // process start to each step the child marked
    std::string position;                // the "at" lines: where the window stands
};

// Starts program with args, waits for its "idle <ns>" line and its end.
std::optional<Run> runOnce(const std::string &program, const std::vector<std::string> &args)
{
    // The child's stdout goes into out[1]; the parent reads everything it prints from out[0].
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the write end becomes stdout and both original descriptors are closed, so
    // stdout is the child's only writer on the pipe and its exit ends the stream.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);

    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // Taken just before the spawn so the measured time includes process creation, exec and dynamic
    // linking.
    const long long start = monotonicNs();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its own write end at once; while it held one, read would never see end of
    // file after the child exits.
    close(out[1]);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(rc));
        close(out[0]);
        return std::nullopt;
    }

    std::string text;
    char buffer[512];
    bool timedOut = false;
    // Collects all output until end of file or a silence of ChildTimeoutMs; parsing waits until
    // the child is gone.
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = poll(&p, 1, ChildTimeoutMs);
        // On timeout the child is killed but still reaped below; its status then shows a signal
        // and the run is rejected.
        if (ready == 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // A signal interrupting poll is not a failure; the wait simply starts again with a fresh
        // timeout.
        if (ready < 0 && errno == EINTR)
            continue;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        // Zero means the child closed stdout, normally by exiting; a read error also ends
        // collection.
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    // Reaps the child in every case, so no zombie is left and its exit status can be checked.
    waitpid(pid, &status, 0);

    // Takes the first "idle " anywhere in the output, not only at a line's start.
    const size_t at = text.find("idle ");
    // A run counts only if it printed an idle time and exited normally with code 0; a killed or
    // crashed child fails WIFEXITED.
    if (timedOut || at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not report an idle moment%s\n", program.c_str(), timedOut ? " within 30 s" : "");
        return std::nullopt;
    }
    Run run;
    // Skips the five characters of "idle " and reads the nanosecond count; idle at 1250000000 with
    // start 1000000000 gives 250 ms.
    run.ms = (std::atoll(text.c_str() + at + 5) - start) / 1e6;
    size_t from = 0;
    // Splits the output at newlines; a last line without one still ends at text.size().
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(from, end - from);
        // rfind with position 0 tests for a prefix. "mark qapplication 4200" stores under
        // "qapplication"; a mark line without a second blank is ignored, and a name repeated in
        // one run keeps its last value.
        if (line.rfind("mark ", 0) == 0) {
            const size_t blank = line.find(' ', 5);
            if (blank != std::string::npos)
                run.marks[line.substr(5, blank - 5)] = (std::atoll(line.c_str() + blank + 1) - start) / 1e6;
        } else if (line.rfind("at ", 0) == 0) {
            // All "at" lines are kept, joined with "; ", so every position the window reported can
            // be searched later.
            run.position += line + "; ";
        }
        from = end + 1;
    }
    return run;
}

// Only &, < and > are replaced: the values go into element text, where quotes need no escaping.
std::string escapeXml(const std::string &s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// A settings file of about targetBytes: a full message book (every name and text at its
// longest, with characters that need escaping) and, under a key the utility does not use,
// a long history of dictionaries with every kind of value, as a file that has grown would.
void writeLargeSettings(const fs::path &file, size_t targetBytes, int top, int left)
{
    // Builds the whole file in memory as an XML property list and writes it once at the end.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n<dict>\n";
    // Top and Left hold the values that main later expects the utility to report as its window
    // position.
    xml += "\t<key>Top</key>\n\t<integer>" + std::to_string(top) + "</integer>\n";
    xml += "\t<key>Left</key>\n\t<integer>" + std::to_string(left) + "</integer>\n";
    xml += "\t<key>PortName</key>\n\t<string>ttyUSB0</string>\n";
    xml += "\t<key>GroupMessages</key>\n\t<array>\n";
    // Ten records, each a name followed by twenty "MsgN[text]" entries with texts padded to
    // exactly 80 characters.
    for (int g = 0; g < 10; ++g) {
        std::string record = "Group " + std::to_string(g + 1) + " & co[";
        for (int m = 0; m < 20; ++m) {
            std::string text = "CQ CQ <" + std::to_string(m + 1) + "> de Wendmoor & friends, ";
            // Pads with x and then truncates, so every text is 80 characters; "CQ CQ <1> de
            // Wendmoor & friends, " has 33, so 47 x follow.
            while (text.size() < 80)
                text += 'x';
            text.resize(80);
            record += "Msg" + std::to_string(m + 1) + "[" + text + "]";
        }
        xml += "\t\t<string>" + escapeXml(record) + "</string>\n";
    }
    xml += "\t</array>\n\t<key>History</key>\n\t<array>\n";
    // Entries are added while the file is more than 200 bytes short of the target, so it stops
    // near targetBytes; with targetBytes 0 the condition fails at once and the history array stays
    // empty.
    for (int i = 0; xml.size() + 200 < targetBytes; ++i) {
        xml += "\t\t<dict>\n";
        xml += "\t\t\t<key>Entry</key>\n\t\t\t<integer>" + std::to_string(i) + "</integer>\n";
        // Speed cycles through 4800, 9600, 19200 and 38400 as i % 4 runs from 0 to 3, giving a
        // real value per entry.
        xml += "\t\t\t<key>Speed</key>\n\t\t\t<real>" + std::to_string(4800 * (1 << (i % 4))) + ".0</real>\n";
        // Done alternates false and true, and When steps through days 1 to 9, so boolean and date
        // values both appear.
        xml += "\t\t\t<key>Done</key>\n\t\t\t<" + std::string(i % 2 ? "true" : "false") + "/>\n";
        xml += "\t\t\t<key>When</key>\n\t\t\t<date>2024-03-0" + std::to_string(1 + i % 9) + "T12:00:00Z</date>\n";
        xml += "\t\t\t<key>Raw</key>\n\t\t\t<data>AgEwMUFCOkhJCjAyQ1ED</data>\n";
        xml += "\t\t\t<key>Note</key>\n\t\t\t<string>"
            + escapeXml("Wrote group " + std::to_string(i % 10 + 1) + " <ok> & checked") + "</string>\n";
        xml += "\t\t</dict>\n";
    }
    xml += "\t</array>\n</dict>\n</plist>\n";
    // Binary mode writes the bytes exactly as built, with no newline translation.
    std::ofstream(file, std::ios::binary) << xml;
}

// One program and its arguments, with results gathered over all measured repetitions; ms keeps
// repetition order, which the paired differences in main rely on.
struct Case
{
    const char *label;
    std::string program;
    std::vector<std::string> args;
    std::vector<double> ms;
    std::map<std::string, std::vector<double>> marks;
    std::string lastPosition;
};

// Sorts a copy; with an even count it averages the two middle values, so {3, 1, 4, 2} gives 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// WMMU_BUILD_TYPE comes from the build; an empty string is reported as no build type, meaning
// unoptimised.
void printMethod(const char *platform, int repetitions)
{
    std::printf("Start-up time: from process start to the main window shown and idle\n"
                "\n"
                "Method: this program starts each executable with posix_spawn and takes CLOCK_MONOTONIC\n"
                "just before the call. The executable runs its normal start-up and, at the first moment\n"
                "its event loop is about to block (nothing left to do) while its main window is shown and\n"
                "exposed, prints CLOCK_MONOTONIC (the same clock for every process) and exits at once.\n"
                "The difference covers exec, dynamic linking, Qt's start, settings loading and the first\n"
                "paint. (The start time in /proc/<pid>/stat counts in 10 ms ticks, too coarse for this.)\n"
                "  minimal: QApplication and one empty 615 x 614 QWidget, shown: the yardstick.\n"
                "  minimal + text: the same with one QLineEdit; it pays for loading the fonts, as every\n"
                "           window showing text does (for comparison only).\n"
                "  utility: the utility's own main() steps (App, Window1, real serial port list, real\n"
                "           clock and dialogs), with the bundle's Resources folder passed in.\n"
                "  empty bundle: a Resources folder without AppData.plist (first run, defaults).\n"
                "  1 MB settings: AppData.plist of about 1 MB (full message book plus a long history of\n"
                "           dictionaries of every value kind under a key the utility keeps but ignores).\n"
                "  book only: the same message book and position in a small AppData.plist, no history:\n"
                "           what showing a full book costs, apart from the size of the file.\n"
                "Platform: %s. Repetitions: %d of each, interleaved, after one unmeasured warm-up each.\n"
                "Build type: %s.\n\n",
                platform, repetitions, WMMU_BUILD_TYPE[0] ? WMMU_BUILD_TYPE : "none (unoptimised)");
}

} // namespace

int main(int argc, char *argv[])
{
    // At least one repetition; an argument that is not a number gives atoi 0 and thus 1.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // With no display at all the children run on the offscreen platform, inherited through
    // environ.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Null only when a display variable exists and QT_QPA_PLATFORM was not set.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const std::string platformText
        = platform ? std::string("QT_QPA_PLATFORM=") + platform : std::string("the desktop's display (DISPLAY)");

    // Both child programs are expected beside this executable, found through Linux's
    // /proc/self/exe.
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    const std::string minimal = (here / "wmmu_bench_startup_minimal").string();
    const std::string utility = (here / "wmmu_bench_startup_app").string();

    // mkdtemp fills in the six X in place, so pattern then holds the new folder's path.
    char pattern[] = "/tmp/wmmu-startup-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work(pattern);
    // Each case gets its own folder named Resources, as the utility's argument is a bundle's
    // Resources folder.
    const fs::path emptyBundle = work / "empty" / "Resources";
    const fs::path bookBundle = work / "book" / "Resources";
    const fs::path largeBundle = work / "large" / "Resources";
    fs::create_directories(emptyBundle);
    fs::create_directories(bookBundle);
    fs::create_directories(largeBundle);
    const int top = 123, left = 77;
    // Target 0 gives the message book and position with no history: the "book only" file.
    writeLargeSettings(bookBundle / "AppData.plist", 0, top, left);
    writeLargeSettings(largeBundle / "AppData.plist", 1024 * 1024, top, left);
    // The real size is printed, since the file only comes near the 1 MB target.
    const auto largeSize = fs::file_size(largeBundle / "AppData.plist");

    std::vector<Case> cases = {
        {"minimal Qt Widgets window", minimal, {}, {}, {}, {}},
        {"minimal + one text field", minimal, {"text"}, {}, {}, {}},
        {"utility, empty bundle", utility, {emptyBundle.string()}, {}, {}, {}},
        {"utility, book only", utility, {bookBundle.string()}, {}, {}, {}},
        {"utility, 1 MB settings file", utility, {largeBundle.string()}, {}, {}, {}},
    };
    // Indices into cases; they must follow the order of the list above.
    const size_t yardstick = 0, withText = 1, empty = 2, bookOnly = 3, large = 4;

    printMethod(platformText.c_str(), repetitions);
    std::printf("Settings file: %llu bytes\n\n", static_cast<unsigned long long>(largeSize));

    int failures = 0;
    // Repetition -1 is the unmeasured warm-up. Each pass runs all five cases in turn, so
    // neighbouring runs share the machine's state; the first failure ends both loops.
    for (int rep = -1; rep < repetitions && failures == 0; ++rep) {
        for (Case &c : cases) {
            const std::optional<Run> run = runOnce(c.program, c.args);
            if (!run) {
                ++failures;
                break;
            }
            if (rep >= 0) {
                c.ms.push_back(run->ms);
                for (const auto &[step, ms] : run->marks)
                    c.marks[step].push_back(ms);
            }
            // Set on every run, the warm-up included, so it ends as the last run's positions.
            c.lastPosition = run->position;
        }
    }
    // The temporary bundles are removed before reporting, also when the benchmark failed.
    fs::remove_all(work);
    if (failures) {
        std::fprintf(stderr, "benchmark aborted\n");
        return 1;
    }

    std::printf("%-30s %10s %10s %10s\n", "", "median ms", "min ms", "max ms");
    // min and max need a non-empty ms, which at least one repetition without failures ensures.
    for (const Case &c : cases)
        std::printf("%-30s %10.1f %10.1f %10.1f\n", c.label, median(c.ms), *std::min_element(c.ms.begin(), c.ms.end()),
                    *std::max_element(c.ms.begin(), c.ms.end()));

    std::printf("\nBreakdown, medians in ms from process start: QApplication made, application\n"
                "object made (utility only), window shown (before the event loop), idle\n");
    std::printf("%-30s %10s %10s %10s %10s\n", "", "QApp", "App", "shown", "idle");
    for (const Case &c : cases) {
        // Gives "-" for a step a case never marks, such as "app" for the minimal program.
        auto at = [&c](const char *step) {
            const auto it = c.marks.find(step);
            char text[32] = "-";
            if (it != c.marks.end())
                std::snprintf(text, sizeof text, "%.1f", median(it->second));
            return std::string(text);
        };
        std::printf("%-30s %10s %10s %10s %10.1f\n", c.label, at("qapplication").c_str(), at("app").c_str(),
                    at("shown").c_str(), median(c.ms));
    }

    const double base = median(cases[yardstick].ms);
    const double baseText = median(cases[withText].ms);
    std::printf("\n");
    // Starts after the text-field case, so only the three utility cases are judged; a median of
    // 130 ms over a 100 ms yardstick is 1.30x and still meets the target.
    for (size_t i = withText + 1; i < cases.size(); ++i) {
        const double ratio = median(cases[i].ms) / base;
        std::printf("ratio %-28s %5.2fx  (target within 1.30x: %s; %.2fx of minimal + text)\n", cases[i].label, ratio,
                    ratio <= 1.30 ? "met" : "NOT met", median(cases[i].ms) / baseText);
    }

    // Runs are interleaved: each repetition's pair of runs saw the same machine.
    const auto added = [&cases](size_t with, size_t without) {
        // Both vectors have one entry per measured repetition, so index i pairs runs of the same
        // pass.
        std::vector<double> differences;
        for (size_t i = 0; i < cases[with].ms.size(); ++i)
            differences.push_back(cases[with].ms[i] - cases[without].ms[i]);
        return median(differences);
    };
    // If the large-file run takes 140 ms and the empty-bundle run 137 ms in the same pass, that
    // pass adds 3 ms, just meeting the target.
    const double settingsCost = added(large, empty);
    std::printf("the 1 MB settings file adds %.1f ms to the start-up (median of the runs' differences;"
                " target: 3 ms or less: %s)\n",
                settingsCost, settingsCost <= 3.0 ? "met" : "NOT met");
    // Each part is a separate median of differences, so the two need not add up exactly to the
    // total above.
    std::printf("  of which the full book shown: %.1f ms (book only over empty bundle); the file's size:"
                " %.1f ms (1 MB over book only)\n",
                added(bookOnly, empty), added(large, bookOnly));

    // The window should stand where the large file says: proof that the file was read.
    const std::string expected = "at " + std::to_string(left) + " " + std::to_string(top);
    // The utility prints its position as left then top, so the search is for "at 77 123" in the
    // last large-file run's "at" lines.
    if (cases[large].lastPosition.find(expected) == std::string::npos)
        std::printf("\nwarning: the utility did not open at the stored position (%s): was the 1 MB file"
                    " read? It printed: %s\n",
                    expected.c_str(), cases[large].lastPosition.c_str());
    // A missed target or a position warning does not change the exit code; only a failed run
    // returns 1.
    return 0;
}
