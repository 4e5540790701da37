// The replay in the trace event format (the JSON that Chrome's tracing and
// Perfetto open), to put beside a device's own trace:
//
//   a process per display ("display 1"), a thread per stack ("stack 7");
//   a complete slice ("X") per stay of a pid on a stack of the mixer,
//   named "pid 812", with the pid and the policy's place in its args;
//   a counter ("C") per stack for its mute flag;
//   an instant ("i", global) per message, report, error, restart and drift,
//   with its text and reason in its args, in a process "nbfunc-host replay";
//   a flow ("s" to "f") per move of a pid from one stack to another.
//
// Times are whole microseconds from the first event: the log's times where
// the input had them, else one millisecond per event.
#pragma once

#include <string>

#include "ReplayHistory.h"

namespace nbhost {

// Writes the trace to path; false, with the reason, when it cannot.
bool writeTraceEvents(const ReplayHistory& history, const std::string& path, std::string& problem);

}  // namespace nbhost
