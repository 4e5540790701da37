// The trace format, one sample or setting per line ('#' starts a comment):
//
//   viewport L,T,R,B          setViewport
//   rect X,Y,W,H              setTranscodeRect
//   reset                     reset
//   down X,Y [X,Y ...]        a sample with action 0 and its pointers
//   move X,Y ...              action 2
//   up X,Y ...                action 1
//   cancel X,Y ...            action 3
//   action N X,Y ...          any other action value
//
// Each sample prints its pointers before and after, and whether it was
// mapped.
#include "TouchCommand.h"

#include <stdio.h>

#include <string>
#include <vector>

#include <input/Input.h>

#include "CommandLine.h"
#include "FloatText.h"
#include "LineSource.h"
#include "Output.h"
#include "Words.h"
#include "input/TouchInputMapperUtil.h"

namespace nbhost {

namespace {

const char kDescription[] =
    "Runs a touch trace (default: standard input) through the library's touch\n"
    "transcoding, as the input reader does, and prints each sample's pointers\n"
    "before and after and whether they were mapped.\n"
    "\n"
    "Trace lines ('#' starts a comment):\n"
    "  viewport L,T,R,B     set the viewport (edges)\n"
    "  rect X,Y,W,H         set the transcode rectangle (origin and size)\n"
    "  reset                clear the gesture latch\n"
    "  down|move|up|cancel X,Y [X,Y ...]   a sample (actions 0, 2, 1, 3)\n"
    "  action N X,Y ...     a sample with any other action value\n"
    "Numbers are decimal or 0x hexadecimal (integers); coordinates may be nan, inf.\n";

bool parseQuad(const std::string& text, int (&out)[4]) {
    std::vector<int32_t> values;
    if (!parseInt32s(text, values) || values.size() != 4) return false;
    for (int i = 0; i < 4; ++i) out[i] = values[static_cast<size_t>(i)];
    return true;
}

std::string pointsText(const std::vector<android::PointerCoords>& coords) {
    std::string text;
    for (const android::PointerCoords& p : coords) {
        if (!text.empty()) text += " ";
        text += "(" + floatText(p.getAxisValue(AMOTION_EVENT_AXIS_X)) + "," +
                floatText(p.getAxisValue(AMOTION_EVENT_AXIS_Y)) + ")";
    }
    return text.empty() ? "()" : text;
}

Json::Value pointsJson(const std::vector<android::PointerCoords>& coords) {
    Json::Value points = Json::Value(Json::arrayValue);
    for (const android::PointerCoords& p : coords) {
        // Numbers; NaN and infinities as text, which JSON numbers cannot hold.
        Json::Value point(Json::arrayValue);
        point.append(floatJson(p.getAxisValue(AMOTION_EVENT_AXIS_X)));
        point.append(floatJson(p.getAxisValue(AMOTION_EVENT_AXIS_Y)));
        points.append(point);
    }
    return points;
}

}  // namespace

int runTouch(int argc, char** argv) {
    CommandLine args("touch", "[FILE|-]",
                     {{"viewport", "L,T,R,B", "the viewport before the first line"},
                      {"rect", "X,Y,W,H", "the transcode rectangle before the first line"}},
                     kDescription);
    int status = args.parse(argc, argv, 0, 1);
    if (status >= 0) return status;
    android::sp<android::TouchInputMapperUtil> mapper = new android::TouchInputMapperUtil();
    int quad[4];
    if (args.has("viewport")) {
        if (!parseQuad(args.value("viewport"), quad)) {
            return args.fail("--viewport wants L,T,R,B (integers), got '" + args.value("viewport") +
                             "'");
        }
        mapper->setViewport(quad[0], quad[1], quad[2], quad[3]);
    }
    if (args.has("rect")) {
        if (!parseQuad(args.value("rect"), quad)) {
            return args.fail("--rect wants X,Y,W,H (integers), got '" + args.value("rect") + "'");
        }
        mapper->setTranscodeRect(quad[0], quad[1], quad[2], quad[3]);
    }

    std::string path = args.operands().empty() ? "-" : args.operands()[0];
    LineSource in(path);
    if ((status = checkInput(in, "touch")) >= 0) return status;
    Output out(args.json(), args.strict());
    forEachWordLine(in, out, [&](const std::vector<std::string>& words, int n) -> std::string {
        const std::string& verb = words[0];
        if (verb == "viewport" || verb == "rect") {
            const std::string syntax = "expected '" + verb +
                                       (verb == "rect" ? " X,Y,W,H'" : " L,T,R,B'") +
                                       " with integers";
            if (words.size() != 2)
                return syntax + (words.size() < 2 ? ", got nothing after " + verb
                                                  : ", got an extra word '" + words[2] + "'");
            if (!parseQuad(words[1], quad)) return syntax + ", got '" + words[1] + "'";
            if (verb == "viewport") {
                mapper->setViewport(quad[0], quad[1], quad[2], quad[3]);
            } else {
                mapper->setTranscodeRect(quad[0], quad[1], quad[2], quad[3]);
            }
            Json::Value values(Json::arrayValue);
            for (int v : quad) values.append(v);
            out.record(verb + " " + words[1], {{"kind", verb}, {"line", n}, {"values", values}});
            return "";
        }
        if (verb == "reset") {
            if (words.size() != 1)
                return "expected 'reset' alone, got an extra word '" + words[1] + "'";
            mapper->reset();
            out.record("reset", {{"kind", "reset"}, {"line", n}});
            return "";
        }
        int action;
        size_t first = 1;
        if (verb == "down") {
            action = AMOTION_EVENT_ACTION_DOWN;
        } else if (verb == "up") {
            action = AMOTION_EVENT_ACTION_UP;
        } else if (verb == "move") {
            action = AMOTION_EVENT_ACTION_MOVE;
        } else if (verb == "cancel") {
            action = AMOTION_EVENT_ACTION_CANCEL;
        } else if (verb == "action") {
            int32_t value;
            if (words.size() < 2 || !parseInt32(words[1], value))
                return "expected 'action N X,Y ...' with an integer action value" +
                       (words.size() < 2 ? std::string(", got nothing")
                                         : ", got '" + words[1] + "'");
            action = value;
            first = 2;
        } else {
            return "expected viewport, rect, reset, down, move, up, cancel or action; got '" +
                   verb + "'";
        }
        std::vector<android::PointerCoords> coords;
        for (size_t i = first; i < words.size(); ++i) {
            std::vector<float> xy;
            if (!parseFloats(words[i], xy) || xy.size() != 2)
                return "expected pointers as X,Y (numbers), got '" + words[i] + "'";
            android::PointerCoords p;
            p.clear();
            p.setAxisValue(AMOTION_EVENT_AXIS_X, xy[0]);
            p.setAxisValue(AMOTION_EVENT_AXIS_Y, xy[1]);
            coords.push_back(p);
        }
        std::string before = pointsText(coords);
        Json::Value beforeJson = pointsJson(coords);
        int mapped =
            mapper->transcode(action, coords.data(), static_cast<unsigned int>(coords.size()));
        out.record(
            verb + " " + before + (mapped ? " -> mapped " + pointsText(coords) : " -> unchanged"),
            {{"kind", "sample"},
             {"line", n},
             {"action", action},
             {"mapped", mapped == 1},
             {"in", beforeJson},
             {"out", pointsJson(coords)}});
        return "";
    });
    return out.status();
}

}  // namespace nbhost
