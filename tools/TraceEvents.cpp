#include "TraceEvents.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <json/json.h>

#include "Output.h"

namespace nbhost {

namespace {

// The lanes of the trace: a display is a process, a stack a thread of it.
// Display and stack ids are written as the services do (signed); the trace
// wants them as non-negative numbers, so -1 goes past the others.
int64_t laneId(uint32_t id) { return static_cast<int64_t>(id); }

// The process of the instants (messages, reports, errors, drift): past any
// display id the services use.
constexpr int64_t kEventsProcess = int64_t{1} << 32;

// Microseconds, whole: a log's finest time is a microsecond or below what a
// double of its seconds keeps.
double microseconds(double value) { return std::round(value); }

std::string placeName(const char* what, uint32_t id) {
    return std::string(what) + " " + std::to_string(static_cast<int32_t>(id));
}

}  // namespace

bool writeTraceEvents(const ReplayHistory& history, const std::string& path, std::string& problem) {
    const std::vector<HistoryEvent>& events = history.events;
    // Each event's time in microseconds from the first: the log's time
    // (an event without one takes the one before it), else its order.
    bool timed = false;
    for (const HistoryEvent& e : events) timed = timed || e.seconds >= 0;
    std::vector<double> at(events.size());
    double first = -1, last = -1;
    for (size_t i = 0; i < events.size(); ++i) {
        if (!timed) {
            at[i] = static_cast<double>(i) * 1000.0;
            continue;
        }
        if (events[i].seconds >= 0) {
            if (first < 0) first = events[i].seconds;
            last = events[i].seconds;
        }
        at[i] = last < 0 ? 0 : microseconds((last - first) * 1e6);
    }
    const double end = (at.empty() ? 0 : at.back()) + 1000.0;
    auto timeOf = [&](size_t event) { return event < at.size() ? at[event] : 0.0; };

    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        problem = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
        problem = "cannot write " + path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    Output json(true, false);
    bool firstEvent = true;
    auto put = [&](const Json::Value& object) {
        fprintf(file, "%s%s", firstEvent ? "\n" : ",\n", json.jsonText(object).c_str());
        firstEvent = false;
    };
    fputs("{\"displayTimeUnit\":\"ms\",\"traceEvents\":[", file);

    // Names of processes and threads, and each lane's sort order.
    std::map<uint32_t, bool> displays;
    for (const auto& lane : history.lanes) displays[lane.first] = true;
    for (const auto& [display, unused] : displays) {
        (void)unused;
        put(jsonObject({{"ph", "M"},
                        {"name", "process_name"},
                        {"pid", laneId(display)},
                        {"tid", 0},
                        {"args", jsonObject({{"name", placeName("display", display)}})}}));
    }
    put(jsonObject({{"ph", "M"},
                    {"name", "process_name"},
                    {"pid", kEventsProcess},
                    {"tid", 0},
                    {"args", jsonObject({{"name", "nbfunc-host replay"}})}}));
    for (const auto& lane : history.lanes) {
        put(jsonObject({{"ph", "M"},
                        {"name", "thread_name"},
                        {"pid", laneId(lane.first)},
                        {"tid", laneId(lane.second)},
                        {"args", jsonObject({{"name", placeName("stack", lane.second)}})}}));
    }

    // Stays, mute counters and moves, from each pid's changes.
    struct Stay {
        uint32_t display, stack;
        double start, end;
    };
    std::map<std::pair<uint32_t, uint32_t>, std::vector<std::pair<double, bool>>> mutes;
    int flow = 0;
    for (const auto& [pid, changes] : history.pids) {
        std::unique_ptr<Stay> before;
        for (size_t k = 0; k < changes.size(); ++k) {
            const PidState& s = changes[k].state;
            if (!s.mixer.held) {
                before.reset();
                continue;
            }
            const double start = timeOf(changes[k].event);
            const double stop = k + 1 < changes.size() ? timeOf(changes[k + 1].event) : end;
            Json::Value args = jsonObject({{"pid", pid}, {"muted", s.muted}});
            if (s.policy != s.mixer) args["policy"] = s.policy.text();
            put(jsonObject({{"ph", "X"},
                            {"cat", "stay"},
                            {"name", "pid " + std::to_string(pid)},
                            {"pid", laneId(s.mixer.display)},
                            {"tid", laneId(s.mixer.stack)},
                            {"ts", start},
                            {"dur", stop > start ? microseconds(stop - start) : 0.0},
                            {"args", args}}));
            mutes[{s.mixer.display, s.mixer.stack}].push_back({start, s.muted});
            if (before && (before->display != s.mixer.display || before->stack != s.mixer.stack)) {
                ++flow;
                put(jsonObject({{"ph", "s"},
                                {"cat", "move"},
                                {"name", "move pid " + std::to_string(pid)},
                                {"id", flow},
                                {"pid", laneId(before->display)},
                                {"tid", laneId(before->stack)},
                                {"ts", start}}));
                put(jsonObject({{"ph", "f"},
                                {"bp", "e"},
                                {"cat", "move"},
                                {"name", "move pid " + std::to_string(pid)},
                                {"id", flow},
                                {"pid", laneId(s.mixer.display)},
                                {"tid", laneId(s.mixer.stack)},
                                {"ts", start}}));
            }
            before = std::make_unique<Stay>(Stay{s.mixer.display, s.mixer.stack, start, stop});
        }
    }
    for (auto& [lane, flags] : mutes) {
        std::stable_sort(flags.begin(), flags.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        int lastFlag = -1;
        for (const auto& [time, muted] : flags) {
            if (lastFlag == static_cast<int>(muted)) continue;
            lastFlag = muted;
            put(jsonObject({{"ph", "C"},
                            {"name", "muted " + placeName("stack", lane.second)},
                            {"pid", laneId(lane.first)},
                            {"ts", time},
                            {"args", jsonObject({{"muted", muted ? 1 : 0}})}}));
        }
    }
    // Messages, reports, errors and drift as instants over the whole trace.
    for (size_t i = 0; i < events.size(); ++i) {
        const HistoryEvent& e = events[i];
        if (e.kind != "message" && e.kind != "report" && e.kind != "error" && e.kind != "drift" &&
            e.kind != "restart")
            continue;
        Json::Value args = jsonObject({{"line", e.line}, {"text", e.text}});
        if (!e.reason.empty()) args["reason"] = e.reason;
        if (!e.time.empty()) args["time"] = e.time;
        put(jsonObject({{"ph", "i"},
                        {"s", "g"},
                        {"cat", e.kind},
                        {"name", e.kind + ": " + e.text},
                        {"pid", kEventsProcess},
                        {"tid", 0},
                        {"ts", at[i]},
                        {"args", args}}));
    }
    fputs("\n]}\n", file);
    const bool good = ferror(file) == 0;
    if (fclose(file) != 0 || !good) {
        problem = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

}  // namespace nbhost
