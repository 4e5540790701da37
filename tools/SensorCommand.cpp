// The rotate input, one event per line ('#' starts a comment):
//
//   TYPE ROTATION V0[,V1[,V2...]]
//
// e.g. "1 1 1,2,9.8": an accelerometer event turned by a quarter turn.
#include "SensorCommand.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <hardware/sensors.h>

#include "CommandLine.h"
#include "FloatText.h"
#include "LineSource.h"
#include "Output.h"
#include "SensorFeed.h"
#include "Words.h"
#include "sensor/EventRotation.h"

namespace nbhost {

namespace {

const char kSensorUsage[] =
    "usage: nbfunc-host sensor feed [OPTIONS] FILE|-\n"
    "       nbfunc-host sensor rotate [OPTIONS] [FILE|-]\n"
    "\n"
    "feed    sends sensor records from a CSV file to the external sensor device's\n"
    "        socket, as its peer does (nbfunc-host sensor feed --help)\n"
    "rotate  runs events through processEventBeforeSend and prints the result\n"
    "        (nbfunc-host sensor rotate --help)\n";

const char kRotateDescription[] =
    "Runs each event (default: standard input) through processEventBeforeSend, as\n"
    "the sensor host does before delivery, and prints its values before and after.\n"
    "\n"
    "Input lines ('#' starts a comment):\n"
    "  TYPE ROTATION V0[,V1,...]   e.g. \"1 1 1.0,2.0,9.8\"; up to 16 values\n"
    "TYPE is the sensor type (1 accelerometer, 2 magnetic field, 3 orientation,\n"
    "4 gyroscope, 5 light, ...); integers are decimal or 0x hexadecimal, values\n"
    "are numbers (nan and inf too).\n"
    "\n"
    "ROTATION is the display's turn: 0 none, 1 a quarter turn, 2 a half turn,\n"
    "3 three quarters; 4 is recognised but turns nothing. Types with axes are\n"
    "turned (x, y swapped and negated as the turn asks); orientation's half turn\n"
    "gives (azimuth +/- 180, -pitch, -roll).\n"
    "\n"
    "The result printed is processEventBeforeSend's: 1 the event was turned,\n"
    "2 rotation 4 on a type that can be turned (event unchanged), 0 unchanged\n"
    "(rotation 0, an unknown rotation, or a type without axes).\n";

const char kFeedDescription[] =
    "Sends the rows of FILE (\"-\": standard input) as sensor records to the\n"
    "external sensor device's socket, as its peer does.\n"
    "\n"
    "Rows: TYPE,SENSOR,V0,V1,...  (up to 16 values; '#' starts a comment; blank\n"
    "lines are ignored). Integers are decimal or 0x hexadecimal; values are\n"
    "numbers (nan, inf too). Each row becomes one 104-byte record; missing values\n"
    "are 0. The summary \"sent N records to PATH\" goes to standard output.\n";

std::string valuesText(const float* data, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i ? "," : "") + floatText(data[i]);
    return text;
}

Json::Value valuesJson(const float* data, size_t count) {
    Json::Value values = Json::Value(Json::arrayValue);
    for (size_t i = 0; i < count; ++i) values.append(floatJson(data[i]));
    return values;
}

int runRotate(int argc, char** argv) {
    CommandLine args("sensor rotate", "[FILE|-]", {}, kRotateDescription);
    int status = args.parse(argc, argv, 0, 1);
    if (status >= 0) return status;
    std::string path = args.operands().empty() ? "-" : args.operands()[0];
    LineSource in(path);
    if ((status = checkInput(in, "sensor rotate")) >= 0) return status;
    Output out(args.json(), args.strict());
    forEachWordLine(in, out, [&out](const std::vector<std::string>& words, int n) -> std::string {
        int32_t type, rotation;
        std::vector<float> values;
        const std::string syntax =
            "expected 'TYPE ROTATION V0[,V1,...]' with integers and up to 16 numbers";
        if (words.size() < 3) return syntax + ", got " + std::to_string(words.size()) + " word(s)";
        if (words.size() > 3) return syntax + ", got an extra word '" + words[3] + "'";
        if (!parseInt32(words[0], type)) return syntax + ", TYPE '" + words[0] + "' is not one";
        if (!parseInt32(words[1], rotation))
            return syntax + ", ROTATION '" + words[1] + "' is not an integer";
        if (!parseFloats(words[2], values) || values.size() > 16)
            return syntax + ", values '" + words[2] + "' are not";
        sensors_event_t event;
        memset(&event, 0, sizeof(event));
        event.version = sizeof(event);
        event.type = type;
        for (size_t i = 0; i < values.size(); ++i) event.data[i] = values[i];
        const size_t shown = values.size();
        const std::string before = valuesText(event.data, shown);
        Json::Value beforeJson = valuesJson(event.data, shown);
        int result = processEventBeforeSend(&event, rotation);
        const char* meaning = result == 1   ? "rotated"
                              : result == 2 ? "not turned (rotation 4)"
                                            : "unchanged";
        out.record("type " + std::to_string(type) + " rotation " + std::to_string(rotation) + " (" +
                       before + ") -> (" + valuesText(event.data, shown) + ") result " +
                       std::to_string(result) + ", " + meaning,
                   {{"kind", "rotate"},
                    {"line", n},
                    {"type", type},
                    {"rotation", rotation},
                    {"in", beforeJson},
                    {"out", valuesJson(event.data, shown)},
                    {"result", result}});
        return "";
    });
    return out.status();
}

bool parseNonNegative(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double parsed = strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !isfinite(parsed) || parsed < 0) return false;
    value = parsed;
    return true;
}

int runFeed(int argc, char** argv) {
    CommandLine args(
        "sensor feed", "FILE|-",
        {{"socket", "PATH", "the device's socket (default /data/com.nimbara.sensor.sock)"},
         {"rate", "HZ", "records per second (default 50; 0: as fast as possible)"},
         {"count", "N",
          "records in all, starting over at the first row when the input ends "
          "(default 0: every row once)"},
         {"wait", "SECONDS", "how long to keep trying to connect (default 10)"}},
        kFeedDescription);
    int status = args.parse(argc, argv, 1, 1);
    if (status >= 0) return status;
    SensorFeed::Options options;
    options.input = args.operands()[0];
    options.json = args.json();
    options.strict = args.strict();
    if (args.has("socket")) {
        options.socketPath = args.value("socket");
        if (options.socketPath.empty()) return args.fail("--socket needs a path");
    }
    if (args.has("rate") && !parseNonNegative(args.value("rate"), options.rate))
        return args.fail("--rate needs a number of records per second, 0 or more: " +
                         args.value("rate"));
    if (args.has("wait") && !parseNonNegative(args.value("wait"), options.waitSeconds))
        return args.fail("--wait needs a number of seconds, 0 or more: " + args.value("wait"));
    if (args.has("count")) {
        int64_t count = 0;
        if (!parseInt(args.value("count"), 0, INT64_MAX, count))
            return args.fail("--count needs a whole number, 0 or more: " + args.value("count"));
        options.count = static_cast<uint64_t>(count);
    }
    return SensorFeed(options).run();
}

}  // namespace

int runSensor(int argc, char** argv) {
    struct Verb {
        const char* name;
        int (*run)(int argc, char** argv);
    };
    static const Verb kVerbs[] = {{"feed", runFeed}, {"rotate", runRotate}};
    if (argc < 1) {
        fprintf(stderr, "nbfunc-host sensor: expected feed or rotate\n%s", kSensorUsage);
        return 2;
    }
    const std::string verb = argv[0];
    for (const Verb& v : kVerbs) {
        if (verb == v.name) return v.run(argc - 1, argv + 1);
    }
    if (verb == "--help" || verb == "-h" || verb == "help") {
        fputs(kSensorUsage, stdout);
        return 0;
    }
    if (verb == "--version") {
        printf("%s\n", kToolVersion);
        return 0;
    }
    fprintf(stderr, "nbfunc-host sensor: unknown command '%s'\n%s", verb.c_str(), kSensorUsage);
    return 2;
}

}  // namespace nbhost
