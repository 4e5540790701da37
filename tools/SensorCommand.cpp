// The rotate input, one event per line ('#' starts a comment):
//
//   TYPE ROTATION V0[,V1[,V2...]]
//
// e.g. "1 1 1,2,9.8": an accelerometer event turned by a quarter turn.
#include "SensorCommand.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <hardware/sensors.h>

#include "Args.h"
#include "FloatText.h"
#include "LineSource.h"
#include "Output.h"
#include "SensorFeed.h"
#include "Words.h"
#include "sensor/EventRotation.h"

namespace nbhost {

namespace {

const char kUsage[] =
    "usage: nbfunc-host sensor feed [OPTIONS] FILE|-     (nbfunc-host sensor feed --help)\n"
    "       nbfunc-host sensor rotate [--json] [--strict] [FILE|-]\n"
    "\n"
    "feed    sends sensor records from a CSV file to the external sensor device's\n"
    "        socket, as its peer does\n"
    "rotate  runs events through processEventBeforeSend and prints the result;\n"
    "        input lines: TYPE ROTATION V0[,V1,...]  ('#' starts a comment)\n";

std::string valuesText(const float* data, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i ? "," : "") + floatText(data[i]);
    return text;
}

nlohmann::json valuesJson(const float* data, size_t count) {
    nlohmann::json values = nlohmann::json::array();
    for (size_t i = 0; i < count; ++i) values.push_back(floatText(data[i]));
    return values;
}

int runRotate(int argc, char** argv) {
    Args args(argc, argv, {}, {});
    int status = args.checkUsage("sensor rotate", kUsage, 1);
    if (status >= 0) return status;
    std::string path = args.operands().empty() ? "-" : args.operands()[0];
    LineSource in(path);
    if (!in.ok()) {
        fprintf(stderr, "nbfunc-host sensor rotate: cannot open %s\n", path.c_str());
        return 2;
    }
    Output out(args.has("json"), args.has("strict"));
    forEachWordLine(in, out, [&out](const std::vector<std::string>& words, int n) -> std::string {
        int32_t type, rotation;
        std::vector<float> values;
        if (words.size() != 3 || !parseInt32(words[0], type) || !parseInt32(words[1], rotation) ||
            !parseFloats(words[2], values) || values.size() > 16) {
            return "expected 'TYPE ROTATION V0[,V1,...]' with integers and up to 16 numbers";
        }
        sensors_event_t event;
        memset(&event, 0, sizeof(event));
        event.version = sizeof(event);
        event.type = type;
        for (size_t i = 0; i < values.size(); ++i) event.data[i] = values[i];
        const size_t shown = values.size();
        const std::string before = valuesText(event.data, shown);
        nlohmann::json beforeJson = valuesJson(event.data, shown);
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

int runFeed(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    SensorFeed::Options options;
    std::string what;
    if (!SensorFeed::parseArguments(args, options, what)) {
        fprintf(stderr, "nbfunc-host sensor feed: %s\n%s", what.c_str(), SensorFeed::usage());
        return 2;
    }
    if (options.help) {
        fputs(SensorFeed::usage(), stdout);
        return 0;
    }
    return SensorFeed(options).run();
}

}  // namespace

int runSensor(int argc, char** argv) {
    if (argc < 1) {
        fputs(kUsage, stderr);
        return 2;
    }
    const std::string verb = argv[0];
    if (verb == "feed") return runFeed(argc - 1, argv + 1);
    if (verb == "rotate") return runRotate(argc - 1, argv + 1);
    if (verb == "--help" || verb == "-h" || verb == "help") {
        fputs(kUsage, stdout);
        return 0;
    }
    fprintf(stderr, "nbfunc-host sensor: unknown command '%s'\n%s", verb.c_str(), kUsage);
    return 2;
}

}  // namespace nbhost
