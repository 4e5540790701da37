// The host tool's HTML pages loaded in a real browser (headless Chromium):
// the page of each audio example and of a bugreport's dumps must show, as
// the browser rendered them, the lanes, bars and marks the input produces;
// its script must run without an error; and a screenshot of each, kept in
// the build folder, must not be blank. A generated replay of 50 displays x
// 8 stacks x 500 pids over 10,000 events checks that the page stays usable
// and reports its size and the time the browser takes.
//
// Chromium is looked for in $NBFUNC_CHROMIUM, then on PATH (chromium,
// chromium-headless-shell, chromium-browser). Where it is missing or
// cannot start, the tests skip and say why.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_NE(std::string::npos,
              lane(dom, "lane-d1-s7").find("class=\"bar muted\" data-pid=\"812\""));
    EXPECT_NE(std::string::npos, lane(dom, "lane-d0-s3").find("data-pid=\"815\""));
}

// 50 displays x 8 stacks, 500 pids placed and then moved and muted at
// random (a fixed seed) until the replay holds 10,000 events.
std::string writeLargeReplay() {
    const std::string path = kPages + "/large-replay.txt";
    std::ofstream out(path);
    std::vector<std::string> lines;
    const int displays = 50, stacks = 8, pids = 500;
    for (int d = 0; d < displays; ++d)
        for (int s = 1; s <= stacks; ++s)
            lines.push_back("command 1 \"1>" + std::to_string(d) + ":" + std::to_string(s) + ":" +
                            (d ? "1" : "0") + "\"");
    std::vector<std::pair<int, int>> place(pids);
    for (int i = 0; i < pids; ++i) {
        place[i] = {i % displays, (i / displays) % stacks + 1};
        lines.push_back("command 1 \"0>" + std::to_string(place[i].first) +
                        ":-1:" + std::to_string(place[i].first) + ":" +
                        std::to_string(place[i].second) + ":" + std::to_string(1000 + i) + "\"");
    }
    uint64_t seed = 7;
    auto next = [&seed](uint64_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((seed >> 33) % n);
    };
    while (lines.size() < 10000) {
        if (next(100) < 15) {
            lines.push_back("command " + std::to_string(next(2)) + " \"2>" +
                            std::to_string(next(displays)) + ":" +
                            std::to_string(next(stacks) + 1) + "\"");
            continue;
        }
        const int i = next(pids);
        const std::pair<int, int> to{next(displays), next(stacks) + 1};
        lines.push_back("command 1 \"0>" + std::to_string(place[i].first) + ":" +
                        std::to_string(place[i].second) + ":" + std::to_string(to.first) + ":" +
                        std::to_string(to.second) + ":" + std::to_string(1000 + i) + "\"");
        place[i] = to;
    }
    for (const std::string& line : lines) out << line << "\n";
    return path;
}

TEST_F(BrowserTest, LargeReplayStaysUsable) {
    const std::string replay = writeLargeReplay();
    const std::string page = kPages + "/large-replay.html";
    auto start = std::chrono::steady_clock::now();
    nbtools::ToolRun tool =
        nbtools::runProgram({NBFUNC_HOST_TOOL, "audio", "--quiet-log", "--html", page, replay});
    const double toolSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(0, tool.status) << tool.errors;
    const size_t bytes = fileSize(page);

    start = std::chrono::steady_clock::now();
    nbtools::ToolRun dom = runBrowser(chromium, {"--dump-dom", "file://" + page});
    const double renderSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(0, dom.status) << dom.errors;
    EXPECT_NE(std::string::npos, dom.output.find("id=\"page-ready\""));
    EXPECT_EQ(std::string::npos, dom.output.find("id=\"script-error\""));
    EXPECT_EQ(400u, countOf(dom.output, "class=\"lane\""));
    EXPECT_GE(countOf(dom.output, "data-pid=\""), 500u);
    for (int pid : {1000, 1250, 1499})
        EXPECT_NE(std::string::npos, dom.output.find("data-pid=\"" + std::to_string(pid) + "\""))
            << pid;

    start = std::chrono::steady_clock::now();
    const std::string png = kPages + "/large-replay.png";
    nbtools::ToolRun shot =
        runBrowser(chromium, {"--window-size=1400,1000", "--screenshot=" + png, "file://" + page});
    const double shotSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(0, shot.status) << shot.errors;
    EXPECT_GT(fileSize(png), 3 * blankSize());

    // Figures for the README, not limits.
    std::cout << "large replay: 10000 events, page " << bytes << " bytes, tool " << toolSeconds
              << " s, browser load and DOM dump " << renderSeconds << " s, screenshot "
              << shotSeconds << " s\n";
    RecordProperty("page_bytes", std::to_string(bytes));
    RecordProperty("render_seconds", std::to_string(renderSeconds));
}

// The large page's zoom, pid search and summary, driven by the page's
// address (#zoom=K&at=F&pid=P runs the same code as its buttons and box).
TEST_F(BrowserTest, LargePageZoomsSearchesAndSummarises) {
    const std::string replay = writeLargeReplay();
    const std::string page = kPages + "/large-replay-zoom.html";
    nbtools::ToolRun tool =
        nbtools::runProgram({NBFUNC_HOST_TOOL, "audio", "--quiet-log", "--html", page, replay});
    ASSERT_EQ(0, tool.status) << tool.errors;

    nbtools::ToolRun whole = runBrowser(chromium, {"--dump-dom", "file://" + page});
    ASSERT_EQ(0, whole.status) << whole.errors;
    EXPECT_NE(std::string::npos, whole.output.find("id=\"page-ready\""));
    EXPECT_NE(std::string::npos, whole.output.find("data-zoom=\"1\""));
    // One summary row per display, each with its 8 stacks.
    EXPECT_EQ(50u, countOf(whole.output, "class=\"display-summary\""));
    EXPECT_NE(
        std::string::npos,
        whole.output.find("<tr class=\"display-summary\" data-display=\"7\"><td>7</td><td>8</td>"));

    nbtools::ToolRun zoomed =
        runBrowser(chromium, {"--dump-dom", "file://" + page + "#zoom=8&at=0.5&pid=1250"});
    ASSERT_EQ(0, zoomed.status) << zoomed.errors;
    const std::string& dom = zoomed.output;
    EXPECT_NE(std::string::npos, dom.find("id=\"page-ready\""));
    EXPECT_EQ(std::string::npos, dom.find("id=\"script-error\"")) << dom.substr(0, 300);
    EXPECT_NE(std::string::npos, dom.find("data-zoom=\"8\""));
    // Every plotted group is scaled along x only, and the view is centred.
    EXPECT_EQ(countOf(dom, "class=\"plotted\""), countOf(dom, "scale(8,1)"));
    EXPECT_GT(countOf(dom, "class=\"plotted\""), 400u);
    // The tick labels follow the view: the first is no longer the start.
    EXPECT_EQ(std::string::npos, dom.find(">event 0<"));
    // The pid found: its bars picked, the count said.
    const size_t result = dom.find("id=\"search-result\"");
    ASSERT_NE(std::string::npos, result);
    EXPECT_NE(std::string::npos, dom.find("pid 1250: ", result));
    EXPECT_NE(std::string::npos, dom.find("class=\"bar chosen\" data-pid=\"1250\""));
    EXPECT_EQ(std::string::npos, dom.find("class=\"bar chosen\" data-pid=\"1251\""));
    // The table keeps the reports that moved the pid with its own rows.
    // (shown rows carry no style; hidden ones "display: none").
    const std::string report = "<tr class=\"event kind-report\" data-pids=\"1250\">";
    EXPECT_NE(std::string::npos, dom.find(report)) << "no report row kept for pid 1250";

    nbtools::ToolRun missing =
        runBrowser(chromium, {"--dump-dom", "file://" + page + "#pid=99999"});
    ASSERT_EQ(0, missing.status) << missing.errors;
    EXPECT_NE(std::string::npos, missing.output.find("no bar of pid 99999"));
}

}  // namespace
