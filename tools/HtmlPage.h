// The page of a replay or of a pair of dumps: one self-contained HTML file
// (inline SVG, CSS and a script; nothing fetched from anywhere).
//
// The replay goes into the page as compact JSON data, and the script draws
// only what is in view, so that a replay of 10^5 events and 10^3 pids
// loads and answers the pointer quickly: a time axis (the log's timestamps
// where the input had them, event order otherwise) with zoom and pan; one
// lane per display and stack; each pid a bar over the time a stack of the
// mixer held it, shaded while muted, labelled with its pid where it fits;
// a line where it moved from one lane to another; message, error and drift
// marks above the lanes, and a band across every lane where the services
// differ; a lane one service holds alone hatched and labelled; and below,
// the table of events with their reasons (only the rows in view exist).
// Pointing at a bar lists the events of that stay and of its pid; clicking
// it keeps only the pid's events in the table (click again for all). A
// summary per display, and for a pair of dumps both side by side, are
// written out as they are.
//
// Names the page's elements carry, for people and for the browser test:
// lanes "lane-d<display>-s<stack>" (class "lane"), bars class "bar" with
// data-pid, data-start and data-end (also "muted", "chosen"), labels class
// "label", moves class "move" with data-move-pid, one-sided stretches class
// "one-sided" with "policy-only" or "mixer-only", marks class "mark" with
// "message", "error" or "drift", drift bands class "drift-band", table rows
// class "event" with data-pids. The chart (id "timeline") carries the view
// as data-zoom, data-view-t0 and data-view-t1. The script adds an element
// with id "page-ready" when it has run, and one with id "script-error"
// (with the message) when a script error occurs.
#pragma once

#include <string>

#include "Registry.h"
#include "ReplayHistory.h"

namespace nbhost {

// The two dumps a page of the dumps shows side by side.
struct DumpPair {
    const Registry* policy = nullptr;
    const Registry* mixer = nullptr;
};

// Writes the page to path; false, with the reason, when it cannot.
bool writeHtmlPage(const ReplayHistory& history, const std::string& title, const std::string& path,
                   std::string& problem, const DumpPair& dumps = {});

// The page as text.
std::string htmlPage(const ReplayHistory& history, const std::string& title,
                     const DumpPair& dumps = {});

}  // namespace nbhost
