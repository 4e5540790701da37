/*
 * Replays captured host events against a policy object and a mixer object in one process and
 * records what each decided and why. AudioReplay hands itself to the policy as its client, so a
 * device report goes to the policy, and a message the policy sends comes back through
 * setParameters and is passed on to the mixer. What either side holds is learnt from the text of
 * its dump, parsed into a registry. A shared change counter tells the drift comparison and the
 * per-pid history whether those registries moved since they last looked. The source position has
 * to be set before each event, and the closing summary belongs after the last one.
 */
#include "AudioReplay.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>

#include <cutils/properties.h>

#include "Reasons.h"

namespace nbhost {

namespace {

const char* yesNo(int answer) { return answer ? "yes" : "no"; }

// Drops one newline at most, so blank lines that end a dump still show. The JSON record carries
// the untrimmed text.
std::string withoutFinalNewline(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Adds to the set without clearing it, so a place stays listed after the registry has dropped it;
// checkMidState depends on that.
void collectLanes(const Registry& registry, std::set<std::pair<uint32_t, uint32_t>>& lanes) {
    for (const auto& d : registry.displays)
        for (const auto& s : d.second.stacks) lanes.insert({d.first, s.first});
}

}  // namespace

AudioReplay::AudioReplay(Output& out, ReplayHistory& history)
    : mOut(out),
      mHistory(history),
      mMixer(new android::AudioFlingerUtil()),
      mPolicy(std::make_unique<android::AudioPolicyManagerUtil>(client())) {}

AudioReplay::~AudioReplay() = default;

// The policy is built with this pointer both at the start and after a restart, which is how its
// messages reach setParameters.
android::AudioPolicyClientInterface* AudioReplay::client() { return this; }

// The position stays in force until the next call, so the records and history events an event
// causes, nested messages included, carry the same line and time.
void AudioReplay::setSource(int line, const std::string& time, double seconds) {
    mLine = line;
    mTime = time;
    mSeconds = seconds;
}

// Time and seconds are left out, not written empty, when the source gave none (an empty string, a
// negative number), so a script has to test for them.
Json::Value AudioReplay::base(const char* kind) const {
    // Text output shows no object: none is built.
    if (!mOut.json()) return Json::Value();
    Json::Value object = jsonObject({{"kind", kind}, {"line", mLine}});
    if (!mTime.empty()) object["time"] = mTime;
    // The time on one axis (seconds; a time without a year is placed on
    // the capture's own), for scripts that space or compare events.
    if (mSeconds >= 0) object["seconds"] = mSeconds;
    return object;
}

std::string AudioReplay::where() const {
    if (mLine <= 0) return "";
    return "line " + std::to_string(mLine) + (mTime.empty() ? "" : " [" + mTime + "]") + ": ";
}

Json::Value AudioReplay::with(const char* kind, JsonFields fields) const {
    Json::Value object = base(kind);
    if (mOut.json()) jsonAdd(object, fields);
    return object;
}

// Returns the number the history gave the event. updatePids ties pid changes to such a number, and
// finish uses it as an index into the stored events.
size_t AudioReplay::addEvent(const std::string& kind, const std::string& text,
                             const std::string& reason, std::vector<uint32_t> pids) {
    // No view will be drawn: the event is only counted.
    if (!mHistory.keep) return mHistory.add(HistoryEvent());
    HistoryEvent event;
    event.line = mLine;
    event.time = mTime;
    event.seconds = mSeconds;
    event.kind = kind;
    event.text = text;
    event.reason = reason;
    event.pids = std::move(pids);
    return mHistory.add(std::move(event));
}

// Dumps one side and replaces its registry only when the text differs from the last one read.
// Returns true on such a change, and only then fills previous, so a caller must not use previous
// after a false result.
bool AudioReplay::readSide(DumpReader::Side side, Registry& now, Registry* previous) {
    const bool policy = side == DumpReader::Side::kPolicy;
    DumpView& view = policy ? mPolicyView : mMixerView;
    const std::string& text = view.buffer.capture([this, policy](int fd) {
        if (policy) {
            mPolicy->dump(fd);
        } else {
            mMixer->dump(fd);
        }
    });
    // The read flag matters after a restart: the registries were emptied there, so even a dump
    // equal to the old text has to be parsed again.
    const bool same = view.read && text == view.text;
    if (!same) {
        Registry fresh;
        view.error.clear();
        // A dump that fails to parse leaves an empty registry, not a half-filled one. It still
        // counts as a change, because the text did change.
        if (!DumpReader::parseText(side, text, fresh, view.error)) fresh = Registry();
        view.text = text;
        view.read = true;
        // The old registry has to be handed over before the next line overwrites it.
        if (previous) *previous = std::move(now);
        now = std::move(fresh);
        ++mChanges;
    }
    const std::string name = DumpReader::sideName(side);
    // The error is kept with the view, so an unchanged dump that could not be parsed is reported
    // again at each read.
    if (!view.error.empty())
        mOut.record("  cannot read the " + name + "'s dump: " + view.error,
                    with("dumpError", {{"side", name}, {"message", view.error}}));
    return !same;
}

// Replaces both services and forgets what was learnt from them, threads and tracks included. The
// history and the set of affected pids stay, since the summary covers the whole run.
void AudioReplay::restart(const std::string& why) {
    const std::string text = "the services restarted (" + why + "): fresh registries from here";
    mOut.record(where() + text, with("restart", {{"reason", why}}));
    const size_t event = addEvent("restart", text);
    for (const auto& [key, d] : mOpen) {
        mOut.record("  drift ended by the restart: " + d.subject + ": " + d.text,
                    with("drift", {{"state", "ended"},
                                   {"subject", d.subject},
                                   {"aspect", d.aspect},
                                   {"text", d.text}}));
    }
    mOpen.clear();
    // Destroys the old policy before the new one is built; assignment alone would construct the
    // second while the first still lived.
    mPolicy.reset();
    mPolicy = std::make_unique<android::AudioPolicyManagerUtil>(client());
    mMixer = new android::AudioFlingerUtil();
    mThreads.clear();
    mPolicyNow = Registry();
    mMixerNow = Registry();
    mPolicyView.read = mMixerView.read = false;
    // The registries were emptied without readSide, so the counter is raised by hand. Otherwise
    // updatePids below could return early and the pids would keep the places they had before the
    // restart.
    ++mChanges;
    // Places seen before the restart no longer count as registered, and the mid-state notice may
    // be given once more for the new services.
    mSeen.clear();
    mMidStateSaid = false;
    updatePids(event);
}

// Warns, once per life of the services, when a command uses a display or stack that was never seen
// registered. It has to run before the policy handles the command, because it judges by the
// registry as it stood until then.
void AudioReplay::checkMidState(unsigned int device, int state, const char* address) {
    if (device != 17 || address == nullptr || mMidStateSaid) return;
    // "OP>A:B:...": the displays and stacks the command needs registered.
    const std::string text = address;
    if (text.size() < 2 || text[1] != '>') return;
    std::vector<int64_t> f;
    std::string payload = text.substr(2);
    size_t start = 0;
    // Reads at most four numbers, which is enough for two places. In "0>0:-1:1:5:1234,1235" it
    // takes 0, -1, 1 and 5 and never reaches the pids.
    while (start <= payload.size() && f.size() < 4) {
        size_t end = payload.find_first_of(":,", start);
        if (end == std::string::npos) end = payload.size();
        char* stop = nullptr;
        const std::string word = payload.substr(start, end - start);
        const long long v = strtoll(word.c_str(), &stop, 10);
        // An empty or non-numeric field ends the check with no notice, as in "2>1:", where the
        // second field is empty.
        if (word.empty() || *stop != '\0') return;
        f.push_back(v);
        start = end + 1;
    }
    std::vector<std::pair<int64_t, int64_t>> needed;  // (display, stack or -1)
    // A '0' command with state 1 names two places: "0>0:-1:1:5:1234" needs display 0 as a whole
    // and stack 5 on display 1.
    if (text[0] == '0' && state == 1 && f.size() == 4) {
        needed = {{f[0], f[1]}, {f[2], f[3]}};
    } else if (text[0] == '2' && f.size() >= 2) {
        // A '1' command is checked only when the state is not 1, because with state 1 it is the
        // command that registers the place, as seed uses it.
        needed = {{f[0], f[1]}};
    } else if (text[0] == '1' && state != 1 && f.size() >= 2 && f[0] >= 0) {
        needed = {{f[0], f[1]}};
    }
    for (const auto& [display, stack] : needed) {
        const auto d = mPolicyNow.displays.find(static_cast<uint32_t>(display));
        // A negative stack stands for the display as a whole, so the display alone has to be
        // present.
        const bool held = d != mPolicyNow.displays.end() &&
                          (stack < 0 || d->second.stacks.count(static_cast<uint32_t>(stack)));
        if (held) continue;
        // A whole display becomes the pair (display, UINT32_MAX), the same form in which report
        // stores it; the two must stay alike for the lookup to match.
        const auto place = std::make_pair(static_cast<uint32_t>(display),
                                          static_cast<uint32_t>(stack < 0 ? -1 : stack));
        // A place that was registered earlier and has since gone is no sign of a capture that
        // began mid-state.
        if (mSeen.count(place)) continue;
        mMidStateSaid = true;
        const std::string name =
            stack < 0 ? "display " + std::to_string(display)
                      : placeName(static_cast<uint32_t>(display), static_cast<uint32_t>(stack));
        const std::string said =
            "the capture seems to start mid-state: " + name +
            " is used but was never registered since the capture (or the services) began; "
            "results may differ from the device's (seed the registries with --seed DUMP)";
        mOut.record(where() + said, with("midState", {{"subject", name}}));
        addEvent("error", said);
        return;
    }
}

// Runs one device report from start to end: the policy handles it, its messages are applied to the
// mixer during that call, and only then are the registries compared and the pid states updated.
void AudioReplay::report(unsigned int device, int state, const char* address, unsigned int devices,
                         int output) {
    std::string shown = address ? "\"" + std::string(address) + "\"" : "(null)";
    std::string text = "report device " + std::to_string(device) + " state " +
                       std::to_string(state) + " address " + shown + " devices " +
                       std::to_string(devices) + " output " + std::to_string(output);
    Json::Value object = base("report");
    if (mOut.json())
        jsonAdd(object, {{"device", device},
                         {"state", state},
                         {"address", address ? Json::Value(address) : Json::Value()},
                         {"devices", devices},
                         {"output", output}});
    mOut.record(where() + text, object);
    checkMidState(device, state, address);
    // Added before the policy is called, so the report stands ahead of its messages in the
    // history. Pid changes are tied to this event, not to a message.
    mReportEvent = addEvent("report", text);
    // Cleared just before the call, as setParameters sets it from inside the call.
    mMessageSent = false;
    int result = mPolicy->setDeviceConnectionState(
        device, static_cast<audio_policy_dev_state_t>(state), address, devices, output);
    mOut.record("  result " + std::to_string(result), with("result", {{"result", result}}));
    if (readSide(DumpReader::Side::kPolicy, mPolicyNow)) {
        collectLanes(mPolicyNow, mSeen);
        for (const auto& d : mPolicyNow.displays) mSeen.insert({d.first, UINT32_MAX});
    }
    // Without a message the mixer was told nothing, so no comparison is made. A change in the
    // policy's registry then waits for the next report that does send one, because mComparedAt is
    // still behind.
    if (mMessageSent) compareAndRecord();
    updatePids(mReportEvent);
}

// Called by the policy while report is still waiting for it. The mixer takes the message first,
// then its registry is read again, then each thread is asked what it would do. The policy's own
// registry is read only after its call returns, so the two sides are not compared here.
void AudioReplay::setParameters(audio_io_handle_t ioHandle, const android::String8& keyValuePairs,
                                int delayMs) {
    mMessageSent = true;
    const std::string text = keyValuePairs.c_str();
    const MessageKeys keys = MessageKeys::read(text);
    int applied = mMixer->setParameters(keyValuePairs);
    Registry previous;
    // The mixer's registry as it was before the message. If the dump did not change, previous was
    // never filled and the current registry serves for both.
    const Registry& before =
        readSide(DumpReader::Side::kMixer, mMixerNow, &previous) ? previous : mMixerNow;
    const std::string line = "message \"" + text + "\" (io " + std::to_string(ioHandle) +
                             ", delay " + std::to_string(delayMs) + " ms) -> mixer " +
                             std::to_string(applied);
    mOut.record("  " + line,
                with("message",
                     {{"text", text}, {"io", ioHandle}, {"delay", delayMs}, {"mixer", applied}}));
    addEvent("message", line, "", keys.pids);

    for (const auto& [thread, tracks] : mThreads) {
        if (!mMixer->isSmartAudioParameters(keyValuePairs)) {
            mOut.record("    thread " + std::to_string(thread) + ": not a multi-display message",
                        with("thread", {{"thread", thread}, {"smart", false}}));
            continue;
        }
        // Opens the bracket that endThreadSetParameters closes below; the questions about the
        // thread and its tracks belong between the two. The branch above leaves the loop step
        // before it opens, so it has nothing to close.
        mMixer->prepareThreadSetParameters(thread, keyValuePairs);
        int invalidateAny = mMixer->shouldInvalidateTracks(thread);
        int mute = mMixer->shouldMute(thread);
        mOut.record("    thread " + std::to_string(thread) + ": invalidate tracks " +
                        yesNo(invalidateAny) + ", mute change " + yesNo(mute),
                    with("thread", {{"thread", thread},
                                    {"smart", true},
                                    {"invalidateTracks", invalidateAny == 1},
                                    {"muteChange", mute == 1}}));
        for (const Track& track : tracks) {
            int invalidate =
                mMixer->shouldInvalidateTrack(thread, track.pid, track.stream, track.output);
            int muted = mMixer->isScreenMute(track.pid);
            // The mixer makes the decision. The reason is worked out apart from it, out of the
            // message keys and the registries before and after, with the decision passed in.
            const std::string why = invalidateReason(keys, track.pid, track.stream, track.output,
                                                     before, mMixerNow, invalidate == 1);
            const std::string muteWhy = muteReason(mMixerNow, track.pid, muted == 1, &keys);
            // A track that is muted counts as affected even if this message did not invalidate it.
            if (invalidate || muted) mAffected.insert(track.pid);
            const std::string decision = "track pid " + std::to_string(track.pid) + " stream " +
                                         std::to_string(track.stream) + " output " +
                                         std::to_string(track.output) + ": invalidate " +
                                         yesNo(invalidate) + ", muted " + yesNo(muted);
            mOut.record("      track pid " + std::to_string(track.pid) + " stream " +
                            std::to_string(track.stream) + " output " +
                            std::to_string(track.output) + ": invalidate " + yesNo(invalidate) +
                            " (" + why + "), muted " + yesNo(muted) + " (" + muteWhy + ")",
                        with("track", {{"thread", thread},
                                       {"pid", track.pid},
                                       {"stream", track.stream},
                                       {"output", track.output},
                                       {"invalidate", invalidate == 1},
                                       {"invalidateReason", why},
                                       {"muted", muted == 1},
                                       {"muteReason", muteWhy}}));
            addEvent("track", "thread " + std::to_string(thread) + " " + decision,
                     "invalidate: " + why + "; mute: " + muteWhy, {track.pid});
        }
        mMixer->endThreadSetParameters(thread);
    }
}

// Reports only what changed in the drift between the two sides since the last comparison.
// Differences are matched by key: a new key is open, a missing one has ended, the same key with
// another text has changed, and the same text stays silent.
void AudioReplay::compareAndRecord() {
    if (mComparedAt == mChanges) return;
    mComparedAt = mChanges;
    std::map<std::string, Difference> now;
    for (Difference& d : compareRegistries(mPolicyNow, mMixerNow)) now[d.key()] = d;
    auto emit = [this](const char* state, const Difference& d) {
        // An opening difference reads "drift: ..." and the others "drift ended: ..." or "drift
        // changed: ...". The history copy loses the two spaces of indent.
        const std::string text = std::string("  drift") +
                                 (std::string(state) == "open" ? "" : " " + std::string(state)) +
                                 ": " + d.subject + ": " + d.text;
        mOut.record(text, with("drift", {{"state", state},
                                         {"subject", d.subject},
                                         {"aspect", d.aspect},
                                         {"text", d.text}}));
        addEvent("drift", text.substr(2), state);
    };
    for (const auto& [key, d] : mOpen) {
        if (!now.count(key)) emit("ended", d);
    }
    for (const auto& [key, d] : now) {
        auto it = mOpen.find(key);
        if (it == mOpen.end()) {
            emit("open", d);
        } else if (it->second.text != d.text) {
            emit("changed", d);
        }
    }
    // Replaced last, since both loops above still need the earlier differences.
    mOpen = std::move(now);
}

// Works out where each side holds each pid and gives the result to the history under the given
// event.
void AudioReplay::updatePids(size_t event) {
    // Unchanged registries give every pid the state it already has.
    if (mPidsAt == mChanges) return;
    mPidsAt = mChanges;
    const auto mixer = mMixerNow.firstPlaces();
    const auto policy = mPolicyNow.firstPlaces();
    std::set<uint32_t> pids;
    for (const auto& entry : mixer) pids.insert(entry.first);
    for (const auto& entry : policy) pids.insert(entry.first);
    // Pids known from earlier are included so that one now gone from both registries gets a state
    // with no place, instead of keeping its last one.
    for (const auto& entry : mHistory.pids) pids.insert(entry.first);
    mHistory.setLanes(mPolicyNow, mMixerNow, event);
    for (uint32_t pid : pids) {
        PidState state;
        auto m = mixer.find(pid);
        if (m != mixer.end()) {
            state.mixer = {true, m->second.first, m->second.second};
            // The mute comes from the mixer's registry alone. The place was taken from this same
            // registry, so at(), which throws on a missing key, is asked for one it listed.
            state.muted = mMixerNow.displays.at(m->second.first).stacks.at(m->second.second).muted;
        }
        auto p = policy.find(pid);
        if (p != policy.end()) state.policy = {true, p->second.first, p->second.second};
        // setState has to come first in the condition: the history needs the state even of a pid
        // that is held nowhere, though such a pid is not marked as affected here.
        if (mHistory.setState(pid, state, event) && (state.mixer.held || state.policy.held))
            mAffected.insert(pid);
    }
}

void AudioReplay::addThread(int thread) {
    // Indexing alone creates the thread with no tracks; a thread already known keeps its tracks.
    mThreads[thread];
    addEvent("thread", "thread " + std::to_string(thread));
}

void AudioReplay::addTrack(int thread, const Track& track) {
    // An unknown thread is created here, so addThread need not come first. A track added twice is
    // listed, and asked about, twice.
    mThreads[thread].push_back(track);
    addEvent("track", "track " + std::to_string(track.pid) + " on thread " + std::to_string(thread),
             "", {track.pid});
}

// The answer comes from the mixer itself, while the reason is drawn from the registry last read
// from its dump.
void AudioReplay::screenMute(uint32_t pid) {
    int muted = mMixer->isScreenMute(pid);
    const std::string why = muteReason(mMixerNow, pid, muted == 1);
    const std::string text =
        "mute query pid " + std::to_string(pid) + ": " + (muted ? "muted" : "not muted");
    mOut.record(where() + text + " (" + why + ")",
                with("muteQuery", {{"pid", pid}, {"muted", muted == 1}, {"reason", why}}));
    addEvent("mute", text, why, {pid});
}

void AudioReplay::externalAllowed(uint32_t devices) {
    int allowed = mPolicy->isExternalAudioAllowed(devices);
    char value[PROPERTY_VALUE_MAX] = {};
    // property_get returns the length of the value, so a property set to an empty string counts as
    // not set, the same as a missing one.
    const bool set = property_get("dev.velomir.audio_flocal", value, "") > 0;
    const int flocal = set ? atoi(value) : 0;
    const std::string why = externalReason(mPolicyNow, devices, flocal, set, allowed == 1);
    char mask[16];
    // The # flag adds 0x except for zero: 8 prints as 0x8 and 0 as 0. The longest result,
    // 0xffffffff, takes 11 bytes with its terminator.
    snprintf(mask, sizeof(mask), "%#x", devices);
    const std::string text = std::string("external audio for devices ") + mask + ": " +
                             (allowed ? "allowed" : "not allowed");
    mOut.record(
        where() + text + " (" + why + ")",
        with("external", {{"devices", devices}, {"allowed", allowed == 1}, {"reason", why}}));
    addEvent("external", text, why);
}

void AudioReplay::getOutput(int pid, int output, int stream) {
    int chosen = mPolicy->getOutput(static_cast<audio_stream_type_t>(stream), 0, 0, 0,
                                    static_cast<audio_output_flags_t>(0), pid, output);
    uint32_t display = 0, stack = 0;
    // The lookup serves only the explanation and has no part in the choice. display and stack are
    // read only when it succeeds.
    const bool held = mPolicyNow.find(static_cast<uint32_t>(pid), display, stack);
    std::string why = chosen == output ? "the host's handle, returned unchanged"
                                       : "not the host's handle " + std::to_string(output);
    why +=
        held ? "; the policy holds pid " + std::to_string(pid) + " on " + placeName(display, stack)
             : "; no stack of the policy holds pid " + std::to_string(pid);
    const std::string text = "output for pid " + std::to_string(pid) + " stream " +
                             std::to_string(stream) + ": " + std::to_string(chosen);
    mOut.record(where() + text + " (" + why + ")", with("output", {{"pid", pid},
                                                                   {"stream", stream},
                                                                   {"requested", output},
                                                                   {"output", chosen},
                                                                   {"reason", why}}));
    addEvent("output", text, why, {static_cast<uint32_t>(pid)});
}

// Records the property only; nothing here sets it.
void AudioReplay::property(const std::string& key, const std::string& value) {
    const std::string text = "property " + key + " = \"" + value + "\"";
    mOut.record(where() + text, with("property", {{"key", key}, {"value", value}}));
    addEvent("property", text);
}

void AudioReplay::noteError(const std::string& what) { addEvent("error", what); }

// Captures new text but leaves the stored view text and the registries alone, so the next readSide
// still detects a change against what it last parsed.
void AudioReplay::dump(bool policy, bool mixer) {
    if (policy) {
        const std::string& text = mPolicyView.buffer.capture([this](int fd) { mPolicy->dump(fd); });
        mOut.record("policy dump:\n" + withoutFinalNewline(text),
                    with("dump", {{"side", "policy"}, {"text", text}}));
    }
    if (mixer) {
        const std::string& text = mMixerView.buffer.capture([this](int fd) { mMixer->dump(fd); });
        mOut.record("mixer dump:\n" + withoutFinalNewline(text),
                    with("dump", {{"side", "mixer"}, {"text", text}}));
    }
    addEvent("dump", std::string("dump") + (policy && mixer ? "" : policy ? " policy" : " mixer"));
}

// Rebuilds a dumped registry by sending commands through report, so the mixer is brought along by
// the policy's own messages and the steps show up in the output and the history like other
// reports.
void AudioReplay::seed(const Registry& policy, const std::string& from) {
    mOut.record("seed: the policy's registry as dumped at " + from, with("seed", {{"from", from}}));
    addEvent("dump", "seed from the policy dump at " + from);
    // The commands that build that registry: each display with its type,
    // each stack, its ids (moved there from wherever they are) and its mute.
    for (const auto& [display, d] : policy.displays) {
        const std::string id = std::to_string(static_cast<int32_t>(display));
        const std::string type = std::to_string(d.type);
        // A display without stacks would send nothing from the loop below, so it is registered on
        // its own with stack -1. The temporary string lives until report returns, so the pointer
        // stays valid for the call.
        if (d.stacks.empty()) report(17, 1, ("1>" + id + ":-1:" + type).c_str(), 0, -1);
        for (const auto& [stack, s] : d.stacks) {
            const std::string place = id + ":" + std::to_string(static_cast<int32_t>(stack));
            // The place is registered before ids are moved to it or it is muted. Display 1 of type
            // 2 with a muted stack 3 holding 100 and 101 gives "1>1:3:2", then
            // "0>1:-1:1:3:100,101", then "2>1:3".
            report(17, 1, ("1>" + place + ":" + type).c_str(), 0, -1);
            if (!s.ids.empty()) {
                std::string ids;
                for (int32_t pid : s.ids) ids += (ids.empty() ? "" : ",") + std::to_string(pid);
                report(17, 1, ("0>" + id + ":-1:" + place + ":" + ids).c_str(), 0, -1);
            }
            if (s.muted) report(17, 1, ("2>" + place).c_str(), 0, -1);
        }
    }
    mOut.record("seed: done", with("seedEnd", {}));
}

// Writes the closing records: the timeline if asked for, then the summary. The event and error
// counts are the caller's, not taken from the history.
void AudioReplay::finish(bool timeline, int events, int errors) {
    mLine = 0;
    mTime.clear();
    if (timeline) {
        mOut.record("timeline:", jsonObject({{"kind", "timelineStart"}}));
        for (const auto& [pid, changes] : mHistory.pids) {
            std::string text = "pid " + std::to_string(pid);
            Json::Value list = Json::Value(Json::arrayValue);
            for (const PidChange& change : changes) {
                // The line and time shown are those of the event that caused the change. With
                // mHistory.keep off addEvent hands over blank events, so the timeline needs it on.
                const HistoryEvent& e = mHistory.events[change.event];
                text += "\n  line " + std::to_string(e.line) +
                        (e.time.empty() ? "" : " [" + e.time + "]") + ": " + change.state.text();
                Json::Value item = jsonObject({{"line", e.line},
                                               {"held", change.state.mixer.held},
                                               {"muted", change.state.muted},
                                               {"policyHeld", change.state.policy.held}});
                if (!e.time.empty()) item["time"] = e.time;
                // Places are written only when held, so a script should look at the held flags
                // first. The signed cast shows UINT32_MAX as -1.
                if (change.state.mixer.held) {
                    item["display"] = static_cast<int32_t>(change.state.mixer.display);
                    item["stack"] = static_cast<int32_t>(change.state.mixer.stack);
                }
                if (change.state.policy.held) {
                    item["policyDisplay"] = static_cast<int32_t>(change.state.policy.display);
                    item["policyStack"] = static_cast<int32_t>(change.state.policy.stack);
                }
                list.append(item);
            }
            mOut.record(text, {{"kind", "timeline"}, {"pid", pid}, {"changes", list}});
        }
    }
    Json::Value open = Json::Value(Json::arrayValue);
    std::string openText;
    for (const auto& [key, d] : mOpen) {
        open.append(jsonObject({{"subject", d.subject}, {"aspect", d.aspect}, {"text", d.text}}));
        openText += "\n  open difference: " + d.subject + ": " + d.text;
    }
    std::string pidsText;
    Json::Value pids(Json::arrayValue);
    for (uint32_t pid : mAffected) pids.append(pid);
    for (uint32_t pid : mAffected) pidsText += (pidsText.empty() ? "" : ", ") + std::to_string(pid);
    const size_t openCount = mOpen.size();
    // Reads, for example, "summary: 12 events, 1 error, 2 pids affected (100, 101), 0 differences
    // open", with each difference still open on a line of its own below.
    mOut.record("summary: " + std::to_string(events) + " events, " + std::to_string(errors) +
                    (errors == 1 ? " error, " : " errors, ") + std::to_string(mAffected.size()) +
                    (mAffected.size() == 1 ? " pid" : " pids") + " affected" +
                    (pidsText.empty() ? "" : " (" + pidsText + ")") + ", " +
                    std::to_string(openCount) +
                    (openCount == 1 ? " difference open" : " differences open") + openText,
                {{"kind", "summary"},
                 {"events", events},
                 {"errors", errors},
                 {"pids", pids},
                 {"openDifferences", open}});
}

}  // namespace nbhost
