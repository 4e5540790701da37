// The page of a replay or of a pair of dumps: one self-contained HTML file
// (inline SVG, CSS and a little script; nothing fetched from anywhere).
//
// A time axis (the log's timestamps where the input had them, event order
// otherwise); one lane per display and stack; each pid a bar over the time
// a stack of the mixer held it, shaded while muted; a line where it moved
// from one lane to another; message, error and drift marks above the lanes;
// and below, the table of events with their reasons. Pointing at a bar
// lists that pid's events beside it; clicking it keeps only those events in
// the table (click again to show all).
//
// Names the page's elements carry, for people and for the browser test:
// lanes "lane-d<display>-s<stack>" (class "lane"), bars class "bar" with
// data-pid (also "muted"), moves class "move", marks class "mark" with
// "message", "error" or "drift", table rows class "event" with data-pids.
// The script adds an element with id "page-ready" when it has run, and one
// with id "script-error" (with the message) when a script error occurs.
#pragma once

#include <string>

#include "ReplayHistory.h"

namespace nbhost {

// Writes the page to path; false, with the reason, when it cannot.
bool writeHtmlPage(const ReplayHistory& history, const std::string& title, const std::string& path,
                   std::string& problem);

// The page as text.
std::string htmlPage(const ReplayHistory& history, const std::string& title);

}  // namespace nbhost
