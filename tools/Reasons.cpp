#include "Reasons.h"

#include <stdlib.h>

#include <algorithm>

#include "audio/common/AudioParameter.h"

namespace nbhost {

namespace {

std::string signedText(int value) { return std::to_string(value); }

std::string stackId(int display, int stack) {
    return placeName(static_cast<uint32_t>(display), static_cast<uint32_t>(stack));
}

// What the rules predicted, when the library answered otherwise.
std::string unexplained(bool answer, const std::string& predicted) {
    return std::string("unexplained: the library answered ") + (answer ? "yes" : "no") +
           " where its rules give " + predicted;
}

}  // namespace

MessageKeys MessageKeys::read(const std::string& text) {
    MessageKeys keys;
    android::AudioParameter param{android::String8(text.c_str())};
    int value = 0;
    keys.smart = param.getInt(android::String8("smartaudio"), value) == 0 && value > 0;
    android::String8 list;
    if (param.get(android::String8("smartpids"), list) == 0) {
        keys.hasPids = true;
        const std::string ids = list.c_str();
        size_t start = 0;
        while (start <= ids.size()) {
            size_t comma = ids.find(',', start);
            if (comma == std::string::npos) comma = ids.size();
            const std::string token = ids.substr(start, comma - start);
            if (!token.empty()) keys.pids.push_back(static_cast<uint32_t>(atoi(token.c_str())));
            start = comma + 1;
        }
    }
    param.getInt(android::String8("smartoutput"), keys.output);
    param.getInt(android::String8("smartstream"), keys.stream);
    keys.hasDisplay = param.getInt(android::String8("smartdisplay"), keys.display) == 0;
    keys.hasMute = param.getInt(android::String8("smartmute"), keys.mute) == 0;
    keys.hasMuteScreen = param.getInt(android::String8("smartmutescreen"), keys.muteScreen) == 0;
    param.getInt(android::String8("smartsrcdisplay"), keys.srcDisplay);
    param.getInt(android::String8("smartsrc"), keys.src);
    param.getInt(android::String8("smartdstdisplay"), keys.dstDisplay);
    keys.hasMove = param.getInt(android::String8("smartdst"), keys.dst) == 0;
    return keys;
}

std::string invalidateReason(const MessageKeys& msg, uint32_t pid, int stream, int output,
                             const Registry& before, const Registry& after, bool answer) {
    std::string reason;
    bool predicted = false;
    if (!msg.smart) {
        reason = "the thread holds no record: not a multi-display message";
    } else if (std::find(msg.pids.begin(), msg.pids.end(), pid) != msg.pids.end()) {
        predicted = true;
        uint32_t d0 = 0, s0 = 0, d1 = 0, s1 = 0;
        const bool was = before.find(pid, d0, s0);
        const bool is = after.find(pid, d1, s1);
        const std::string to = msg.hasMove ? stackId(msg.dstDisplay, msg.dst) : "";
        if (was && is && (d0 != d1 || s0 != s1)) {
            reason = "moved from " + placeName(d0, s0) + " to " + placeName(d1, s1);
        } else if (!was && is) {
            reason = "moved to " + placeName(d1, s1);
        } else if (was && !is) {
            reason = "moved off " + placeName(d0, s0) + (to.empty() ? "" : " toward " + to) +
                     ", which the mixer does not hold";
        } else {
            reason = "listed among the moved pids" + (to.empty() ? "" : " (to " + to + ")") +
                     (is ? ", it stays on " + placeName(d1, s1) : "");
        }
    } else if (msg.stream != 0 && (stream == 1 || stream == 3 || stream == 9)) {
        predicted = true;
        reason = "the message opens an external route (smartstream) and stream type " +
                 signedText(stream) + " follows it";
    } else if (msg.output != 0 && msg.output == output) {
        predicted = true;
        reason = msg.hasMove ? "it plays on output " + signedText(output) +
                                   ", the external output of this move"
                             : "output " + signedText(output) + ", which it plays on, was lost";
    } else {
        std::vector<std::string> parts;
        if (!msg.pids.empty()) parts.push_back("not among the moved pids");
        if (msg.output != 0)
            parts.push_back("plays on output " + signedText(output) + ", not " +
                            signedText(msg.output));
        if (msg.stream != 0) parts.push_back("stream type " + signedText(stream) + " stays");
        if (parts.empty()) {
            reason = "the message moves no pid and names no output";
        } else {
            for (size_t i = 0; i < parts.size(); ++i) reason += (i ? "; " : "") + parts[i];
        }
    }
    if (predicted != answer) return unexplained(answer, predicted ? "yes" : "no");
    return reason;
}

std::string muteReason(const Registry& mixer, uint32_t pid, bool answer, const MessageKeys* msg) {
    uint32_t display = 0, stack = 0;
    int holders = 0;
    std::string reason;
    bool predicted = false;
    if (!mixer.find(pid, display, stack, &holders)) {
        reason = "no stack holds pid " + std::to_string(pid);
    } else {
        predicted = mixer.displays.at(display).stacks.at(stack).muted;
        const bool byThis = msg && msg->hasMute && msg->hasMuteScreen &&
                            static_cast<uint32_t>(msg->hasDisplay ? msg->display : 0) == display &&
                            static_cast<uint32_t>(msg->muteScreen) == stack;
        reason = placeName(display, stack) + (byThis ? (predicted ? " was muted by this message"
                                                                  : " was unmuted by this message")
                                                     : (predicted ? " is muted" : " is not muted"));
        if (holders > 1)
            reason += " (the first of " + std::to_string(holders) + " stacks holding it)";
    }
    if (predicted != answer) return unexplained(answer, predicted ? "muted" : "not muted");
    return reason;
}

std::string externalReason(const Registry& policy, uint32_t devices, int flocal, bool set,
                           bool answer) {
    std::vector<std::string> why;
    bool predicted = false;
    std::string emptyExternal;
    for (const auto& [id, display] : policy.displays) {
        if (display.type != 1 && display.type != 2) continue;
        bool any = false;
        for (const auto& entry : display.stacks) any = any || !entry.second.ids.empty();
        if (!any) {
            emptyExternal = "display " + std::to_string(static_cast<int32_t>(id)) + " (type " +
                            std::to_string(display.type) + ") holds no ids";
            break;
        }
    }
    const std::string property =
        "dev.velomir.audio_flocal is " + (set ? std::to_string(flocal) : std::string("not set"));
    if (!emptyExternal.empty() && flocal == 0) {
        predicted = true;
        why.push_back(emptyExternal + " and " + property);
    }
    const bool onlyZero = policy.displays.size() == 1 && policy.displays.count(0) == 1;
    if ((devices & 0x8000) && onlyZero) {
        predicted = true;
        why.push_back("the devices hold 0x8000 and display 0 is the only display");
    }
    if (devices & 0x400) {
        predicted = true;
        why.push_back("the devices hold 0x400");
    }
    std::string reason;
    if (predicted) {
        for (size_t i = 0; i < why.size(); ++i) reason += (i ? "; " : "") + why[i];
    } else {
        reason = "the devices hold no 0x400";
        if (devices & 0x8000) reason += "; 0x8000, but display 0 is not the only display";
        reason += emptyExternal.empty() ? "; no display of type 1 or 2 is without ids"
                                        : "; " + emptyExternal + " but " + property;
    }
    if (predicted != answer) return unexplained(answer, predicted ? "allowed" : "not allowed");
    return reason;
}

}  // namespace nbhost
