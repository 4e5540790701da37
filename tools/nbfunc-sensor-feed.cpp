// nbfunc-sensor-feed: sends sensor records from a CSV file to the external
// sensor device's socket. See SensorFeed.h for the input format.
#include <stdio.h>

#include <string>
#include <vector>

#include "SensorFeed.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    nbhost::SensorFeed::Options options;
    std::string what;
    if (!nbhost::SensorFeed::parseArguments(args, options, what)) {
        fprintf(stderr, "nbfunc-sensor-feed: %s\n%s", what.c_str(), nbhost::SensorFeed::usage());
        return 2;
    }
    if (options.help) {
        fputs(nbhost::SensorFeed::usage(), stdout);
        return 0;
    }
    return nbhost::SensorFeed(options).run();
}
