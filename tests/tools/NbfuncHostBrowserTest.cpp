// The host tool's HTML pages loaded in a real browser (headless Chromium):
// the page of each audio example and of a bugreport's dumps must show, as
// the browser rendered them, the lanes, bars and marks the input produces;
// its script must run without an error; and a screenshot of each, kept in
// the build folder, must not be blank. A generated replay of 10^5 events
// and 10^3 pids checks that the page stays usable there (the browser draws
// only what is in view, zoomed, searched and summed up) and reports its
// size and the time the tool and the browser take.
//
// Chromium is looked for in $NBFUNC_CHROMIUM, then on PATH (chromium,
// chromium-headless-shell, chromium-browser). Where it is missing or
// cannot start, the tests skip and say why.
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolRun.h"
#include "support/io/BesideThisProgram.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = nbio::besideThisProgram(NBFUNC_SOURCE_DIR);
const std::string kPages = NBFUNC_PAGES_DIR;

std::string findChromium(std::string& why) {
    if (const char* chosen = getenv("NBFUNC_CHROMIUM"); chosen && *chosen) {
        if (access(chosen, X_OK) == 0) return chosen;
        why = std::string("NBFUNC_CHROMIUM=") + chosen + " is not an executable";
        return "";
    }
    const char* path = getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        for (const char* name : {"chromium", "chromium-headless-shell", "chromium-browser"}) {
            const std::string candidate = folder + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
    }
    why = "no chromium on PATH and NBFUNC_CHROMIUM not set (Debian: apt-get install chromium)";
    return "";
}

// One browser run, with its own new, empty profile folder.
nbtools::ToolRun runBrowser(const std::string& chromium, const std::vector<std::string>& args) {
    std::string profile = kPages + "/profile-XXXXXX";
    if (mkdtemp(&profile[0]) == nullptr) return {};
    std::vector<std::string> argv;
    if (access("/usr/bin/timeout", X_OK) == 0) argv = {"/usr/bin/timeout", "180"};
    argv.insert(argv.end(),
                {chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--enable-logging=stderr", "--v=0", "--user-data-dir=" + profile});
    // The sandbox cannot start as root; elsewhere it stays on.
    if (geteuid() == 0) argv.push_back("--no-sandbox");
    argv.insert(argv.end(), args.begin(), args.end());
    nbtools::ToolRun run = nbtools::runProgram(argv);
    std::error_code ignored;
    fs::remove_all(profile, ignored);
    return run;
}

size_t countOf(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// The part of the DOM inside the lane element with id.
std::string lane(const std::string& dom, const std::string& id) {
    size_t start = dom.find("id=\"" + id + "\"");
    if (start == std::string::npos) return "";
    size_t end = dom.find("</g>", start);
    return dom.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        chromium = findChromium(why);
        if (chromium.empty()) GTEST_SKIP() << why;
        fs::create_directories(kPages);
        // Can it run at all here?
        nbtools::ToolRun probe = runBrowser(chromium, {"--dump-dom", "about:blank"});
        if (probe.status != 0 || probe.output.find("<html") == std::string::npos) {
            std::string tail = probe.errors.size() > 600
                                   ? probe.errors.substr(probe.errors.size() - 600)
                                   : probe.errors;
            GTEST_SKIP() << chromium << " cannot run here (status " << probe.status
                         << "): " << tail;
        }
    }

    // Makes the page of the tool run args (its last operand the input) as
    // pages/NAME.html, loads it, screenshots it; returns the rendered DOM.
    // The tool runs in the source folder with the input's name relative to
    // it, as a user runs it, so the page (and the picture in docs/ made
    // from it) names no folder of the machine it was made on.
    std::string render(const std::string& name, std::vector<std::string> args) {
        const std::string page = kPages + "/" + name + ".html";
        std::vector<std::string> argv{NBFUNC_HOST_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.begin() + 2, {"--quiet-log", "--html", page});
        nbtools::ToolRun tool = nbtools::runProgram(argv, kSource);
        EXPECT_LE(tool.status, 1) << tool.errors;
        const std::string html = nbtools::readFile(page);
        EXPECT_FALSE(html.empty()) << "no page written: " << tool.errors;
        // The page names its input as given, never a folder of this machine.
        EXPECT_EQ(std::string::npos, html.find(kSource + "/")) << name;
        EXPECT_NE(std::string::npos, html.find("<title>nbfunc-host " + args[0])) << name;
        // Self-contained: nothing is fetched from anywhere.
        EXPECT_EQ(std::string::npos, html.find("http://")) << name;
        EXPECT_EQ(std::string::npos, html.find("https://")) << name;
        EXPECT_EQ(std::string::npos, html.find(" src=")) << name;
        EXPECT_EQ(std::string::npos, html.find("<link")) << name;

        const std::string url = "file://" + page;
        nbtools::ToolRun dom = runBrowser(chromium, {"--dump-dom", url});
        EXPECT_EQ(0, dom.status) << dom.errors;
        EXPECT_NE(std::string::npos, dom.output.find("id=\"page-ready\""))
            << name << ": the page's script did not finish";
        EXPECT_EQ(std::string::npos, dom.output.find("id=\"script-error\"")) << name;
        EXPECT_EQ(std::string::npos, dom.errors.find("Uncaught")) << name << ": " << dom.errors;

        const std::string png = kPages + "/" + name + ".png";
        fs::remove(png);
        nbtools::ToolRun shot =
            runBrowser(chromium, {"--window-size=1400,1000", "--screenshot=" + png, url});
        EXPECT_EQ(0, shot.status) << shot.errors;
        EXPECT_GT(fileSize(png), 3 * blankSize()) << name << ": the screenshot looks blank";
        return dom.output;
    }

    // The size of a screenshot of an empty page, taken the same way.
    size_t blankSize() {
        if (mBlank == 0) {
            const std::string blank = kPages + "/blank.html";
            std::ofstream(blank) << "<!DOCTYPE html><html><body></body></html>\n";
            const std::string png = kPages + "/blank.png";
            runBrowser(chromium,
                       {"--window-size=1400,1000", "--screenshot=" + png, "file://" + blank});
            mBlank = fileSize(png);
            EXPECT_GT(mBlank, 0u) << "no screenshot of an empty page";
        }
        return mBlank;
    }

    static size_t fileSize(const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
    }

    std::string chromium;
    size_t mBlank = 0;
};

TEST_F(BrowserTest, TypicalEventShowsLanesBarsMovesMutesAndDrift) {
    const std::string dom = render("typical-event", {"audio", "examples/typical-event.txt"});
    const std::string external = lane(dom, "lane-d1-s7");
    ASSERT_FALSE(external.empty()) << "no lane for display 1 stack 7";
    ASSERT_FALSE(lane(dom, "lane-d0-s3").empty()) << "no lane for display 0 stack 3";
    EXPECT_EQ(2u, countOf(dom, "class=\"lane\""));
    // 812 plays on the external display, muted after line 26; 815 stays.
    EXPECT_NE(std::string::npos, external.find("class=\"bar\" data-pid=\"812\""));
    EXPECT_NE(std::string::npos, external.find("class=\"bar muted\" data-pid=\"812\""));
    EXPECT_EQ(std::string::npos, external.find("data-pid=\"815\""));
    EXPECT_NE(std::string::npos, lane(dom, "lane-d0-s3").find("data-pid=\"815\""));
    EXPECT_EQ(1u, countOf(dom, "data-move-pid=\"812\""));
    EXPECT_EQ(6u, countOf(dom, "class=\"mark message\""));
    EXPECT_EQ(1u, countOf(dom, "class=\"mark drift\""));
    EXPECT_EQ(0u, countOf(dom, "class=\"mark error\""));
    EXPECT_NE(std::string::npos, dom.find("moved from display 0 stack 3 to display 1 stack 7"));
    EXPECT_NE(std::string::npos, dom.find("<title>nbfunc-host audio examples/typical-event.txt<"));
    // Each bar says its pid where it fits, and always in its tooltip.
    EXPECT_NE(std::string::npos,
              external.find("<title>pid 812 on display 1 stack 7, muted</title>"));
    EXPECT_NE(std::string::npos, external.find("class=\"label\""));
    EXPECT_NE(std::string::npos, external.find(">812</text>"));
    EXPECT_NE(std::string::npos, lane(dom, "lane-d0-s3").find(">815</text>"));
    // The drift (display 1 stack 7 only in the mixer from the message of
    // line 26 on) is a band across the lanes with the difference in its
    // tooltip, and the lane it left one-sided is hatched and named so.
    EXPECT_EQ(1u, countOf(dom, "class=\"drift-band\""));
    EXPECT_NE(
        std::string::npos,
        dom.find("the services differ: line 31: drift: display 1 stack 7: only in the mixer"));
    EXPECT_NE(std::string::npos, external.find("class=\"one-sided mixer-only\""));
    EXPECT_NE(std::string::npos, external.find(">mixer only</text>"));
    EXPECT_NE(std::string::npos, external.find("data-one-sided=\"1\""));
    EXPECT_EQ(std::string::npos, lane(dom, "lane-d0-s3").find("one-sided"));
    if (const char* update = getenv("NBFUNC_UPDATE_DOCS"); update && std::string(update) == "1")
        fs::copy_file(kPages + "/typical-event.png", kSource + "/docs/typical-event.png",
                      fs::copy_options::overwrite_existing);
}

TEST_F(BrowserTest, DeviceLogIsDrawnOnTheLogsTimeAxis) {
    const std::string dom = render("device-log", {"audio", "examples/device-log.txt"});
    EXPECT_NE(std::string::npos, dom.find("time axis: log time"));
    EXPECT_NE(std::string::npos, lane(dom, "lane-d2-s7").find("data-pid=\"815\""));
    EXPECT_NE(std::string::npos, lane(dom, "lane-d0-s3").find("data-pid=\"812\""));
    EXPECT_EQ(1u, countOf(dom, "data-move-pid=\"815\""));
    EXPECT_EQ(5u, countOf(dom, "class=\"mark message\""));
    EXPECT_NE(std::string::npos, dom.find("12-31 09:14:07.733"));
}

TEST_F(BrowserTest, RoutingExampleAndMistakesShowTheirMarks) {
    const std::string routing = render("external-audio", {"audio", "examples/external-audio.txt"});
    EXPECT_NE(std::string::npos, lane(routing, "lane-d1-s7").find("data-pid=\"812\""));
    EXPECT_EQ(0u, countOf(routing, "class=\"mark drift\""));
    EXPECT_EQ(6u, countOf(routing, "class=\"event kind-external\""));

    const std::string mistakes =
        render("audio-mistakes", {"audio", "tests/tools/inputs/audio-mistakes.txt"});
    EXPECT_EQ(4u, countOf(mistakes, "class=\"mark error\""));
    EXPECT_EQ(2u, countOf(mistakes, "class=\"lane\""));
}

TEST_F(BrowserTest, BugreportDumpsShowBothDifferences) {
    const std::string dom = render("bugreport", {"dumps", "examples/bugreport.txt"});
    EXPECT_EQ(2u, countOf(dom, "class=\"mark drift\""));
    // Side by side, a row per display and stack, the two that differ
    // highlighted: 900 only in the policy's stack, stack 7 only in the
    // mixer's; the displays both hold are not.
    EXPECT_NE(std::string::npos, dom.find("2 of 4 rows differ"));
    auto row = [&dom](const std::string& start) {
        const size_t at = dom.find(start);
        return at == std::string::npos ? std::string() : dom.substr(at, dom.find("</tr>", at) - at);
    };
    const std::string d0s3 = row("<tr class=\"pair differs\" data-display=\"0\" data-stack=\"3\">");
    ASSERT_FALSE(d0s3.empty()) << "display 0 stack 3 not highlighted";
    EXPECT_NE(std::string::npos, d0s3.find("<span class=\"only-id\">900</span>"));
    EXPECT_EQ(std::string::npos, d0s3.find("<span class=\"only-id\">815</span>"));
    const std::string d1s7 = row("<tr class=\"pair differs\" data-display=\"1\" data-stack=\"7\">");
    ASSERT_FALSE(d1s7.empty()) << "display 1 stack 7 not highlighted";
    EXPECT_NE(std::string::npos,
              d1s7.find("<td class=\"side missing\">not held</td><td class=\"side "
                        "only-side\">muted; <span class=\"only-id\">812</span>"));
    for (const char* display : {"0", "1"})
        EXPECT_NE(std::string::npos,
                  dom.find(std::string("<tr class=\"pair\" data-display=\"") + display + "\">"))
            << "display " << display << " is held by both";
    EXPECT_NE(std::string::npos, lane(dom, "lane-d1-s7").find("class=\"one-sided mixer-only\""));
    EXPECT_NE(std::string::npos,
              lane(dom, "lane-d1-s7").find("class=\"bar muted\" data-pid=\"812\""));
    EXPECT_NE(std::string::npos, lane(dom, "lane-d0-s3").find("data-pid=\"815\""));
}

// The large replay: 20 displays x 5 stacks, 1,000 pids placed and then
// moved and muted at random (a fixed seed) until the input holds 41,000
// lines, which the replay turns into more than 10^5 events.
constexpr int kDisplays = 20, kStacks = 5, kPids = 1000;
constexpr size_t kLines = 41000, kEvents = 100000;

std::string writeLargeReplay() {
    const std::string path = kPages + "/large-replay.txt";
    std::vector<std::string> lines;
    for (int d = 0; d < kDisplays; ++d)
        for (int s = 1; s <= kStacks; ++s)
            lines.push_back("command 1 \"1>" + std::to_string(d) + ":" + std::to_string(s) + ":" +
                            (d ? "1" : "0") + "\"");
    std::vector<std::pair<int, int>> place(kPids);
    for (int i = 0; i < kPids; ++i) {
        place[i] = {i % kDisplays, (i / kDisplays) % kStacks + 1};
        lines.push_back("command 1 \"0>" + std::to_string(place[i].first) +
                        ":-1:" + std::to_string(place[i].first) + ":" +
                        std::to_string(place[i].second) + ":" + std::to_string(1000 + i) + "\"");
    }
    uint64_t seed = 7;
    auto next = [&seed](uint64_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((seed >> 33) % n);
    };
    while (lines.size() < kLines) {
        if (next(100) < 15) {
            lines.push_back("command " + std::to_string(next(2)) + " \"2>" +
                            std::to_string(next(kDisplays)) + ":" +
                            std::to_string(next(kStacks) + 1) + "\"");
            continue;
        }
        const int i = next(kPids);
        const std::pair<int, int> to{next(kDisplays), next(kStacks) + 1};
        lines.push_back("command 1 \"0>" + std::to_string(place[i].first) + ":" +
                        std::to_string(place[i].second) + ":" + std::to_string(to.first) + ":" +
                        std::to_string(to.second) + ":" + std::to_string(1000 + i) + "\"");
        place[i] = to;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    // Written anew only when it differs, so the page made from it is kept.
    if (nbtools::readFile(path) != text) std::ofstream(path) << text;
    return path;
}

// The large replay's page, made once for the tests that load it: each
// case runs in a process of its own (and perhaps at the same time), so the
// page is made under a lock and kept with a stamp naming the tool and the
// input it came from; a case that finds both unchanged loads it as it is.
struct LargePage {
    std::string path;
    int status = -1;
    std::string errors;
    double toolSeconds = 0;
};

std::string stampOf(const std::string& input) {
    struct stat tool {};
    stat(nbio::besideThisProgram(NBFUNC_HOST_TOOL).c_str(), &tool);
    return std::to_string(tool.st_size) + " " + std::to_string(tool.st_mtim.tv_sec) + "." +
           std::to_string(tool.st_mtim.tv_nsec) + " " +
           std::to_string(std::hash<std::string>()(nbtools::readFile(input)));
}

const LargePage& largePage() {
    static const LargePage page = [] {
        LargePage made;
        made.path = kPages + "/large-replay.html";
        const std::string stampPath = kPages + "/large-replay.stamp";
        const int lock = open((kPages + "/large-replay.lock").c_str(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0 || flock(lock, LOCK_EX) != 0) {
            made.errors = std::string("cannot lock the large page: ") + strerror(errno);
            if (lock >= 0) close(lock);
            return made;
        }
        const std::string replay = writeLargeReplay();
        const std::string stamp = stampOf(replay);
        std::istringstream kept(nbtools::readFile(stampPath));
        std::string keptStamp;
        std::getline(kept, keptStamp);
        if (keptStamp == stamp && kept >> made.toolSeconds) {
            made.status = 0;
        } else {
            const auto start = std::chrono::steady_clock::now();
            nbtools::ToolRun tool = nbtools::runProgram(
                {NBFUNC_HOST_TOOL, "audio", "--quiet-log", "--html", made.path, replay});
            made.toolSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            made.status = tool.status;
            made.errors = tool.errors;
            if (tool.status == 0)
                std::ofstream(stampPath) << stamp << "\n" << made.toolSeconds << "\n";
        }
        close(lock);
        return made;
    }();
    return page;
}

// The value of attribute name in the element text (a start tag), or NaN.
double attribute(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = element.find(key);
    if (at == std::string::npos) return NAN;
    return strtod(element.c_str() + at + key.size(), nullptr);
}

std::string textAttribute(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = element.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return element.substr(from, element.find('"', from) - from);
}

// The start tags of the elements whose text begins with start.
std::vector<std::string> tagsOf(const std::string& dom, const std::string& start) {
    std::vector<std::string> tags;
    for (size_t at = dom.find(start); at != std::string::npos; at = dom.find(start, at + 1))
        tags.push_back(dom.substr(at, dom.find('>', at) - at));
    return tags;
}

// The view the chart says it shows, and every bar drawn placed by it: a
// bar is drawn only when it overlaps the view, from where it starts (or
// the view's left edge) to where it ends (or the right edge), at least 1.5
// pixels wide; its label, where it has one, is its pid. Returns the bars.
size_t checkBarsFollowTheView(const std::string& dom, double& v0, double& v1) {
    const std::string chart = tagsOf(dom, "<svg id=\"timeline\"").at(0);
    v0 = attribute(chart, "data-view-t0");
    v1 = attribute(chart, "data-view-t1");
    const double left = attribute(chart, "data-left"), width = attribute(chart, "data-width");
    EXPECT_LT(v0, v1) << chart;
    auto X = [&](double t) {
        return std::max(left, std::min(left + width, left + (t - v0) / (v1 - v0) * width));
    };
    size_t bars = 0, labelled = 0;
    for (size_t at = dom.find("<rect class=\"bar"); at != std::string::npos;
         at = dom.find("<rect class=\"bar", at + 1)) {
        const std::string bar = dom.substr(at, dom.find('>', at) - at);
        const double start = attribute(bar, "data-start"), end = attribute(bar, "data-end");
        const double x = attribute(bar, "x"), w = attribute(bar, "width");
        ++bars;
        EXPECT_TRUE(end >= v0 && start <= v1) << "a bar out of view: " << bar;
        EXPECT_NEAR(X(start), x, 0.06) << bar;
        EXPECT_NEAR(std::max(1.5, X(end) - X(start)), w, 0.12) << bar;
        const size_t closed = dom.find("</rect>", at);
        if (dom.compare(closed + 7, 19, "<text class=\"label\"") == 0) {
            ++labelled;
            const size_t text = dom.find('>', closed + 7) + 1;
            EXPECT_EQ(textAttribute(bar, "data-pid"), dom.substr(text, dom.find('<', text) - text));
        } else {
            EXPECT_LT(w, 40) << "a wide bar without its pid: " << bar;
        }
    }
    EXPECT_EQ(std::to_string(labelled), textAttribute(chart, "data-labels"));
    return bars;
}

TEST_F(BrowserTest, LargeReplayStaysUsable) {
    const LargePage& made = largePage();
    ASSERT_EQ(0, made.status) << made.errors;
    const size_t bytes = fileSize(made.path);

    auto start = std::chrono::steady_clock::now();
    nbtools::ToolRun dom = runBrowser(chromium, {"--dump-dom", "file://" + made.path});
    const double renderSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(0, dom.status) << dom.errors;
    EXPECT_NE(std::string::npos, dom.output.find("id=\"page-ready\""));
    EXPECT_EQ(std::string::npos, dom.output.find("id=\"script-error\""));
    const std::vector<std::string> ready = tagsOf(dom.output, "<div id=\"page-ready\"");
    ASSERT_EQ(1u, ready.size());
    const double events = attribute(ready[0], "data-events");
    EXPECT_GE(events, kEvents);
    EXPECT_EQ(static_cast<size_t>(kDisplays * kStacks), countOf(dom.output, "class=\"lane\""));
    // Only what is in view exists: some bars and rows, never all of them.
    double v0 = 0, v1 = 0;
    const size_t bars = checkBarsFollowTheView(dom.output, v0, v1);
    EXPECT_GT(bars, 50u);
    EXPECT_LT(bars, 5000u);
    const size_t rows = countOf(dom.output, "<tr class=\"event");
    EXPECT_GT(rows, 50u);
    EXPECT_LT(rows, 1000u);
    EXPECT_EQ(0, v0);
    EXPECT_EQ(events, v1) << "the whole replay, and the last state a step past it";

    start = std::chrono::steady_clock::now();
    const std::string png = kPages + "/large-replay.png";
    nbtools::ToolRun shot = runBrowser(
        chromium, {"--window-size=1400,1000", "--screenshot=" + png, "file://" + made.path});
    const double shotSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(0, shot.status) << shot.errors;
    EXPECT_GT(fileSize(png), 3 * blankSize());

    // Figures for the README, not limits.
    std::cout << "large replay: " << events << " events, " << kPids << " pids, page " << bytes
              << " bytes (" << static_cast<double>(bytes) / events << " per event), tool "
              << made.toolSeconds << " s, browser load and DOM dump " << renderSeconds
              << " s, screenshot " << shotSeconds << " s; " << bars << " bars and " << rows
              << " rows drawn\n";
    RecordProperty("page_bytes", std::to_string(bytes));
    RecordProperty("tool_seconds", std::to_string(made.toolSeconds));
    RecordProperty("render_seconds", std::to_string(renderSeconds));
}

// The large page's zoom, pid search and summary, driven by the page's
// address (#zoom=K&at=F&pid=P runs the same code as its buttons and box).
TEST_F(BrowserTest, LargePageZoomsSearchesAndSummarises) {
    const LargePage& made = largePage();
    ASSERT_EQ(0, made.status) << made.errors;
    const std::string url = "file://" + made.path;

    nbtools::ToolRun whole = runBrowser(chromium, {"--dump-dom", url});
    ASSERT_EQ(0, whole.status) << whole.errors;
    EXPECT_NE(std::string::npos, whole.output.find("id=\"page-ready\""));
    EXPECT_NE(std::string::npos, whole.output.find("data-zoom=\"1\""));
    const double events =
        attribute(tagsOf(whole.output, "<div id=\"page-ready\"").at(0), "data-events");
    // One summary row per display, each with its stacks.
    EXPECT_EQ(static_cast<size_t>(kDisplays), countOf(whole.output, "class=\"display-summary\""));
    for (int d : {0, 7, kDisplays - 1}) {
        const std::string id = std::to_string(d);
        EXPECT_NE(
            std::string::npos,
            whole.output.find("<tr class=\"display-summary\" data-display=\"" + id + "\"><td>" +
                              id + "</td><td>" + std::to_string(kStacks) + "</td>"))
            << "display " << d;
    }

    // Zoomed 8 times about the middle: an eighth of the axis, centred, the
    // bars drawn for it alone, wide enough now to carry their pids.
    nbtools::ToolRun zoomed = runBrowser(chromium, {"--dump-dom", url + "#zoom=8&at=0.5"});
    ASSERT_EQ(0, zoomed.status) << zoomed.errors;
    EXPECT_EQ(std::string::npos, zoomed.output.find("id=\"script-error\""));
    EXPECT_NE(std::string::npos, zoomed.output.find("data-zoom=\"8\""));
    double v0 = 0, v1 = 0;
    EXPECT_GT(checkBarsFollowTheView(zoomed.output, v0, v1), 20u);
    EXPECT_NEAR(events * (0.5 - 1.0 / 16), v0, 1e-6 * events);
    EXPECT_NEAR(events / 8, v1 - v0, 1e-6 * events);
    EXPECT_GT(countOf(zoomed.output, "<text class=\"label\""), 20u);
    // The tick labels follow the view: the first is no longer the start.
    EXPECT_EQ(std::string::npos, zoomed.output.find(">event 0<"));
    EXPECT_NE(std::string::npos,
              zoomed.output.find(">event " + std::to_string(static_cast<long>(lround(v0))) + "<"));
    // The marks of that eighth, a band for each drift among them.
    EXPECT_GT(countOf(zoomed.output, "class=\"mark message\""), 100u);
    const std::string chart = tagsOf(zoomed.output, "<svg id=\"timeline\"").at(0);
    const double left = attribute(chart, "data-left"), width = attribute(chart, "data-width");
    for (const std::string& band : tagsOf(zoomed.output, "<rect class=\"drift-band\"")) {
        const double x = attribute(band, "x") + attribute(band, "width") / 2;  // its middle
        EXPECT_TRUE(x >= left - 0.5 && x <= left + width + 0.5) << band;
    }

    // Found: the pid's first stay scrolled to and in view, its bars picked,
    // no other pid's, and the table holding its events alone, with the
    // reports that moved it.
    nbtools::ToolRun found = runBrowser(chromium, {"--dump-dom", url + "#zoom=8&at=0.5&pid=1250"});
    ASSERT_EQ(0, found.status) << found.errors;
    const std::string& dom = found.output;
    EXPECT_EQ(std::string::npos, dom.find("id=\"script-error\"")) << dom.substr(0, 300);
    const size_t result = dom.find("id=\"search-result\"");
    ASSERT_NE(std::string::npos, result);
    EXPECT_NE(std::string::npos, dom.find("pid 1250: ", result));
    checkBarsFollowTheView(dom, v0, v1);
    EXPECT_NE(std::string::npos, dom.find("class=\"bar chosen\" data-pid=\"1250\""));
    for (const std::string& bar : tagsOf(dom, "<rect class=\"bar")) {
        if (bar.find("chosen") != std::string::npos) {
            EXPECT_EQ("1250", textAttribute(bar, "data-pid")) << bar;
        }
    }
    const std::vector<std::string> rows = tagsOf(dom, "<tr class=\"event");
    ASSERT_FALSE(rows.empty());
    for (const std::string& row : rows)
        EXPECT_NE(std::string::npos, (" " + textAttribute(row, "data-pids") + " ").find(" 1250 "))
            << row;
    EXPECT_EQ(std::to_string(rows.size()),
              textAttribute(tagsOf(dom, "<div id=\"event-box\"").at(0), "data-rows"));
    EXPECT_NE(std::string::npos, dom.find("<tr class=\"event kind-report"))
        << "no report row kept for pid 1250";
    // The report that began the stay found is marked as what explains it.
    EXPECT_NE(std::string::npos, dom.find("<tr class=\"event kind-report explains\""));

    nbtools::ToolRun missing = runBrowser(chromium, {"--dump-dom", url + "#pid=99999"});
    ASSERT_EQ(0, missing.status) << missing.errors;
    EXPECT_NE(std::string::npos, missing.output.find("no bar of pid 99999"));
}

}  // namespace
