#include "HtmlPage.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "Output.h"

namespace nbhost {

namespace {

// Control bytes as \xNN (as in the text output), then HTML's own escapes.
std::string escaped(const std::string& raw) {
    const std::string text = printable(raw);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string num(double value) {
    char text[32];
    snprintf(text, sizeof(text), "%.1f", value);
    return text;
}

std::string id32(uint32_t value) { return std::to_string(static_cast<int32_t>(value)); }

// One stretch of time a pid spent in one lane.
struct Segment {
    uint32_t pid;
    double start, end;
    bool muted;
    int row = 0;
};

// One row per display: its stacks, the pids it held over the replay and at
// its end, the stays drawn and how many of them were muted.
std::string summaryTable(
    const ReplayHistory& history,
    const std::map<std::pair<uint32_t, uint32_t>, std::vector<Segment>>& lanes) {
    struct Row {
        size_t stacks = 0, stays = 0, muted = 0;
        std::set<uint32_t> pids, atEnd;
    };
    std::map<uint32_t, Row> rows;
    for (const auto& [key, list] : lanes) {
        Row& row = rows[key.first];
        ++row.stacks;
        row.stays += list.size();
        for (const Segment& segment : list) {
            row.pids.insert(segment.pid);
            row.muted += segment.muted;
        }
    }
    for (const auto& [pid, changes] : history.pids) {
        if (!changes.empty() && changes.back().state.mixer.held)
            rows[changes.back().state.mixer.display].atEnd.insert(pid);
    }
    std::string table =
        "<table id=\"summary\"><thead><tr><th>display</th><th>stacks</th><th>pids held</th>"
        "<th>held at the end</th><th>stays</th><th>muted stays</th></tr></thead><tbody>\n";
    for (const auto& [display, row] : rows) {
        std::string end;
        size_t shown = 0;
        for (uint32_t pid : row.atEnd) {
            if (++shown > 12) {
                end += " and " + std::to_string(row.atEnd.size() - 12) + " more";
                break;
            }
            end += (end.empty() ? "" : " ") + std::to_string(pid);
        }
        table += "<tr class=\"display-summary\" data-display=\"" + id32(display) + "\"><td>" +
                 id32(display) + "</td><td>" + std::to_string(row.stacks) + "</td><td>" +
                 std::to_string(row.pids.size()) + "</td><td>" + (end.empty() ? "none" : end) +
                 "</td><td>" + std::to_string(row.stays) + "</td><td>" + std::to_string(row.muted) +
                 "</td></tr>\n";
    }
    return table + "</tbody></table>\n";
}

const char kStyle[] = R"(
body { font: 13px/1.35 sans-serif; margin: 16px; color: #222; background: #fff; }
h1 { font-size: 18px; margin: 0 0 4px; }
.legend span { display: inline-block; margin-right: 14px; }
.swatch { display: inline-block; width: 14px; height: 9px; vertical-align: middle; margin-right: 4px; }
#chart { border: 1px solid #ccc; overflow: auto; max-height: 75vh; position: relative; }
svg text { font: 11px sans-serif; fill: #333; }
.lane rect.band { fill: #f6f7f9; }
.lane:nth-child(even) rect.band { fill: #eceff3; }
.lane text.name { font-weight: bold; }
rect.bar { fill: #3b7dd8; cursor: pointer; }
rect.bar.muted { fill: #9aa7b8; stroke: #5a6472; stroke-width: 0.6; }
rect.bar.chosen { fill: #e8730c; }
path.move { stroke: #7a52c7; stroke-width: 1; fill: none; opacity: 0.45; }
line.mark.message { stroke: #2e8b57; }
line.mark.error { stroke: #d62728; stroke-width: 2; }
line.mark.drift { stroke: #ff9f1a; stroke-width: 2; }
line.axis { stroke: #888; }
#info { position: fixed; right: 16px; top: 16px; width: 380px; max-height: 60vh; overflow: auto;
        background: #fffef4; border: 1px solid #c9b458; padding: 8px; display: none;
        box-shadow: 0 2px 8px rgba(0,0,0,.2); }
table { border-collapse: collapse; margin-top: 14px; width: 100%; }
th, td { border-bottom: 1px solid #e2e2e2; padding: 2px 6px; text-align: left; vertical-align: top; }
th { background: #f0f0f0; position: sticky; top: 0; }
tr.kind-error td { color: #b00; }
tr.kind-drift td { color: #a55b00; }
tr.kind-message td { color: #1d6b3f; }
#filter { margin-top: 8px; }
#controls { margin: 6px 0; }
#controls button, #controls input { font: inherit; margin-right: 6px; }
#summary { width: auto; margin: 6px 0 10px; }
.plotted line.mark, .plotted path.move { vector-effect: non-scaling-stroke; }
)";

const char kScript[] = R"(
window.onerror = function (message, source, line) {
  var e = document.getElementById('script-error') || document.createElement('div');
  e.id = 'script-error';
  e.textContent = 'script error: ' + message + ' (line ' + line + ')';
  document.body.appendChild(e);
};
(function () {
  var rows = document.querySelectorAll('tr.event');
  var byPid = {};
  for (var i = 0; i < rows.length; i++) {
    var pids = (rows[i].getAttribute('data-pids') || '').split(' ');
    for (var j = 0; j < pids.length; j++) {
      if (!pids[j]) continue;
      (byPid[pids[j]] = byPid[pids[j]] || []).push(rows[i]);
    }
  }
  var info = document.getElementById('info');
  var filter = document.getElementById('filter');
  var chosen = null;
  function show(pid) {
    var list = byPid[pid] || [];
    var html = '<b>pid ' + pid + '</b>: ' + list.length + ' events<br>';
    for (var k = 0; k < list.length && k < 40; k++) {
      var c = list[k].cells;
      html += 'line ' + c[1].textContent + ' ' + c[2].textContent + ' ' + c[4].textContent +
              '<br><i>' + c[5].textContent + '</i><br>';
    }
    if (list.length > 40) html += '... ' + (list.length - 40) + ' more';
    info.innerHTML = html;
    info.style.display = 'block';
  }
  function choose(pid) {
    chosen = chosen === pid ? null : pid;
    var bars = document.querySelectorAll('rect.bar');
    for (var b = 0; b < bars.length; b++)
      bars[b].classList.toggle('chosen', bars[b].getAttribute('data-pid') === chosen);
    for (var r = 0; r < rows.length; r++) {
      var has = (' ' + rows[r].getAttribute('data-pids') + ' ').indexOf(' ' + chosen + ' ') >= 0;
      rows[r].style.display = chosen === null || has ? '' : 'none';
    }
    filter.textContent = chosen === null ? 'all events' : 'events of pid ' + chosen +
        ' (click the bar again for all)';
  }
  var chart = document.getElementById('chart');
  chart.addEventListener('mouseover', function (e) {
    var pid = e.target.getAttribute && e.target.getAttribute('data-pid');
    if (pid) show(pid);
  });
  chart.addEventListener('mouseout', function (e) {
    if (e.target.getAttribute && e.target.getAttribute('data-pid') && chosen === null)
      info.style.display = 'none';
  });
  chart.addEventListener('click', function (e) {
    var pid = e.target.getAttribute && e.target.getAttribute('data-pid');
    if (pid) { choose(pid); show(pid); }
  });
  // Zoom and pan over time: the plotted groups are scaled along x only; the
  // tick labels follow the view.
  var svg = document.getElementById('timeline');
  var plotted = document.querySelectorAll('g.plotted');
  var left = Number(svg.getAttribute('data-left')), width = Number(svg.getAttribute('data-width'));
  var t0 = Number(svg.getAttribute('data-t0')), t1 = Number(svg.getAttribute('data-t1'));
  var timed = svg.getAttribute('data-timed') === '1';
  var view = {k: 1, start: 0};  // start: the fraction of the whole axis at the left edge
  function applyView() {
    view.k = Math.max(1, Math.min(view.k, 100000));
    view.start = Math.max(0, Math.min(view.start, 1 - 1 / view.k));
    // x' = left + k * (x - left - start * width)
    var tx = left - view.k * (left + view.start * width);
    var transform = 'translate(' + tx + ',0) scale(' + view.k + ',1)';
    for (var g = 0; g < plotted.length; g++) plotted[g].setAttribute('transform', transform);
    svg.setAttribute('data-zoom', String(view.k));
    svg.setAttribute('data-view-start', view.start.toFixed(6));
    var ticks = document.querySelectorAll('text.tick');
    for (var i = 0; i < ticks.length; i++) {
      var f = view.start + (i / (ticks.length - 1)) / view.k;
      var v = t0 + (t1 - t0) * f;
      ticks[i].textContent = timed ? '+' + v.toFixed(view.k > 50 ? 3 : 1) + ' s' : 'event ' + Math.round(v);
    }
  }
  function zoom(factor, at) {
    var centre = view.start + at / view.k;
    view.k *= factor;
    view.start = centre - at / view.k;
    applyView();
  }
  document.getElementById('zoom-in').onclick = function () { zoom(2, 0.5); };
  document.getElementById('zoom-out').onclick = function () { zoom(0.5, 0.5); };
  document.getElementById('zoom-reset').onclick = function () { view.k = 1; view.start = 0; applyView(); };
  document.getElementById('pan-left').onclick = function () { view.start -= 0.25 / view.k; applyView(); };
  document.getElementById('pan-right').onclick = function () { view.start += 0.25 / view.k; applyView(); };
  chart.addEventListener('wheel', function (e) {
    if (!e.ctrlKey && !e.altKey) return;
    e.preventDefault();
    var box = chart.getBoundingClientRect();
    var at = Math.max(0, Math.min(1, (e.clientX - box.left + chart.scrollLeft - left) / width));
    zoom(e.deltaY < 0 ? 1.25 : 0.8, at);
  }, {passive: false});
  var drag = null;
  chart.addEventListener('mousedown', function (e) { drag = {x: e.clientX, start: view.start}; });
  window.addEventListener('mouseup', function () { drag = null; });
  window.addEventListener('mousemove', function (e) {
    if (!drag || view.k === 1) return;
    view.start = drag.start - (e.clientX - drag.x) / width / view.k;
    applyView();
  });
  // Search for a pid: its bars are picked and the first is brought into view.
  var search = document.getElementById('pid-search');
  var found = document.getElementById('search-result');
  function find(pid) {
    if (!pid) { found.textContent = ''; return; }
    var bars = document.querySelectorAll('rect.bar[data-pid="' + pid + '"]');
    if (bars.length === 0) { found.textContent = 'no bar of pid ' + pid; found.setAttribute('data-hits', '0'); return; }
    if (chosen !== pid) choose(pid);
    show(pid);
    found.textContent = 'pid ' + pid + ': ' + bars.length + (bars.length === 1 ? ' bar' : ' bars');
    found.setAttribute('data-hits', String(bars.length));
    var x = Number(bars[0].getAttribute('x'));
    if (view.k > 1) { view.start = Math.max(0, (x - left) / width - 0.1 / view.k); applyView(); }
    if (bars[0].scrollIntoView) bars[0].scrollIntoView({block: 'center'});
  }
  search.addEventListener('change', function () { find(search.value.trim()); });
  // The same from the address, so that a view can be linked (and checked):
  // page.html#zoom=8&at=0.5&pid=812
  var hash = {};
  location.hash.replace(/^#/, '').split('&').forEach(function (kv) {
    var p = kv.split('='); if (p[0]) hash[p[0]] = decodeURIComponent(p[1] || '');
  });
  if (hash.zoom) zoom(Number(hash.zoom), hash.at ? Number(hash.at) : 0.5);
  if (hash.pid) { search.value = hash.pid; find(hash.pid); }
  applyView();
  var ready = document.createElement('div');
  ready.id = 'page-ready';
  ready.setAttribute('data-events', String(rows.length));
  ready.style.display = 'none';
  document.body.appendChild(ready);
})();
)";

}  // namespace

std::string htmlPage(const ReplayHistory& history, const std::string& title) {
    const std::vector<HistoryEvent>& events = history.events;
    // The time of each event on the axis: its log time where the input had
    // them (events without one take the time before them), else its index.
    bool timed = false;
    for (const HistoryEvent& e : events) timed = timed || e.seconds >= 0;
    std::vector<double> t(events.size());
    double last = -1;
    for (size_t i = 0; i < events.size(); ++i) {
        if (!timed) {
            t[i] = static_cast<double>(i);
            continue;
        }
        if (events[i].seconds >= 0) last = events[i].seconds;
        t[i] = last;
    }
    if (timed) {
        double first = -1;
        for (double v : t) {
            if (v >= 0) {
                first = v;
                break;
            }
        }
        for (double& v : t) v = v < 0 ? 0 : v - first;
    }
    const double span0 = t.empty() ? 1 : std::max(1e-3, t.back() - t.front());
    const double tail = timed ? span0 * 0.03 : 1;  // the last state, drawn a little past the end
    const double tEnd = (t.empty() ? 0 : t.back()) + tail;
    const double tStart = t.empty() ? 0 : t.front();

    // Segments per lane, from each pid's changes (the mixer's place).
    std::map<std::pair<uint32_t, uint32_t>, std::vector<Segment>> lanes;
    for (const auto& lane : history.lanes) lanes[lane];
    struct Move {
        uint32_t pid;
        double at;
        std::pair<uint32_t, uint32_t> from, to;
        size_t fromIndex, toIndex;
    };
    std::vector<Move> moves;
    std::map<uint32_t, std::vector<std::pair<std::pair<uint32_t, uint32_t>, size_t>>> pidSegments;
    for (const auto& [pid, changes] : history.pids) {
        for (size_t k = 0; k < changes.size(); ++k) {
            const PidState& s = changes[k].state;
            if (!s.mixer.held) continue;
            const double start = changes[k].event < t.size() ? t[changes[k].event] : tStart;
            const double end = k + 1 < changes.size() && changes[k + 1].event < t.size()
                                   ? t[changes[k + 1].event]
                                   : tEnd;
            const std::pair<uint32_t, uint32_t> key{s.mixer.display, s.mixer.stack};
            std::vector<Segment>& list = lanes[key];
            list.push_back({pid, start, std::max(end, start), s.muted});
            std::vector<std::pair<std::pair<uint32_t, uint32_t>, size_t>>& mine = pidSegments[pid];
            if (!mine.empty() && k > 0 && changes[k - 1].state.mixer.held &&
                mine.back().first != key) {
                moves.push_back(
                    {pid, start, mine.back().first, key, mine.back().second, list.size() - 1});
            }
            mine.push_back({key, list.size() - 1});
        }
    }
    // Rows within a lane: a segment takes the first row free at its start.
    std::map<std::pair<uint32_t, uint32_t>, int> rowCount;
    for (auto& lane : lanes) {
        const auto& key = lane.first;
        auto& list = lane.second;
        std::vector<size_t> order(list.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&list](size_t a, size_t b) { return list[a].start < list[b].start; });
        std::vector<double> rowEnd;
        std::map<uint32_t, int> pidRow;  // a pid back in the same lane keeps its row when free
        for (size_t i : order) {
            Segment& s = list[i];
            int row = -1;
            auto it = pidRow.find(s.pid);
            if (it != pidRow.end() && rowEnd[static_cast<size_t>(it->second)] <= s.start + 1e-9)
                row = it->second;
            for (size_t r = 0; row < 0 && r < rowEnd.size(); ++r) {
                if (rowEnd[r] <= s.start + 1e-9) row = static_cast<int>(r);
            }
            if (row < 0) {
                row = static_cast<int>(rowEnd.size());
                rowEnd.push_back(0);
            }
            rowEnd[static_cast<size_t>(row)] = std::max(s.end, s.start + 1e-6);
            s.row = row;
            pidRow[s.pid] = row;
        }
        rowCount[key] = std::max<int>(1, static_cast<int>(rowEnd.size()));
    }

    const double left = 170, width = 1100, barHeight = 9, rowGap = 2, lanePad = 5;
    const double marksTop = 24, marksHeight = 22, lanesTop = marksTop + marksHeight + 8;
    auto x = [&](double v) { return left + (v - tStart) / (tEnd - tStart) * width; };
    std::map<std::pair<uint32_t, uint32_t>, double> laneY;
    double y = lanesTop;
    for (const auto& [key, list] : lanes) {
        laneY[key] = y;
        y += lanePad * 2 + rowCount[key] * (barHeight + rowGap);
    }
    const double height = y + 30;
    auto barY = [&](const std::pair<uint32_t, uint32_t>& key, int row) {
        return laneY[key] + lanePad + row * (barHeight + rowGap);
    };

    std::string page;
    page.reserve(4096 + events.size() * 300);
    page += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" +
            escaped(title) + "</title>\n<style>" + kStyle + "</style></head>\n<body>\n";
    size_t messages = 0, errors = 0, drifts = 0;
    for (const HistoryEvent& e : events) {
        messages += e.kind == "message";
        errors += e.kind == "error";
        drifts += e.kind == "drift";
    }
    page += "<h1>" + escaped(title) + "</h1>\n<p id=\"counts\">" + std::to_string(events.size()) +
            " events, " + std::to_string(messages) + " messages, " + std::to_string(errors) +
            " errors, " + std::to_string(drifts) + " drift changes, " +
            std::to_string(history.pids.size()) + " pids, " + std::to_string(lanes.size()) +
            " lanes; time axis: " + (timed ? "log time (seconds from the first)" : "event order") +
            "</p>\n";
    page +=
        "<p class=\"legend\"><span><i class=\"swatch\" style=\"background:#3b7dd8\"></i>pid in a "
        "stack</span><span><i class=\"swatch\" style=\"background:#9aa7b8\"></i>muted</span>"
        "<span><i class=\"swatch\" style=\"background:#7a52c7\"></i>move</span>"
        "<span><i class=\"swatch\" style=\"background:#2e8b57\"></i>message</span>"
        "<span><i class=\"swatch\" style=\"background:#d62728\"></i>error</span>"
        "<span><i class=\"swatch\" style=\"background:#ff9f1a\"></i>drift</span>"
        "<span>point at a bar for its pid's events; click it to filter the table</span></p>\n";
    page += summaryTable(history, lanes);
    page +=
        "<div id=\"controls\"><button id=\"zoom-in\">zoom in</button><button "
        "id=\"zoom-out\">zoom out</button><button id=\"pan-left\">&larr;</button><button "
        "id=\"pan-right\">&rarr;</button><button id=\"zoom-reset\">whole replay</button>"
        "<label>pid <input id=\"pid-search\" size=\"8\" placeholder=\"812\"></label><span "
        "id=\"search-result\"></span> (ctrl and the wheel zoom where it points; drag pans)</div>\n";
    page += "<div id=\"chart\"><svg id=\"timeline\" width=\"" + num(left + width + 20) +
            "\" height=\"" + num(height) + "\" role=\"img\" data-left=\"" + num(left) +
            "\" data-width=\"" + num(width) + "\" data-t0=\"" + std::to_string(tStart) +
            "\" data-t1=\"" + std::to_string(tEnd) + "\" data-timed=\"" + (timed ? "1" : "0") +
            "\">\n";
    page += "<defs><clipPath id=\"plot-area\"><rect x=\"" + num(left) + "\" y=\"0\" width=\"" +
            num(width) + "\" height=\"" + num(height) + "\"/></clipPath></defs>\n";

    // Axis with a few ticks.
    page += "<line class=\"axis\" x1=\"" + num(left) + "\" y1=\"" + num(marksTop) + "\" x2=\"" +
            num(left + width) + "\" y2=\"" + num(marksTop) + "\"/>\n";
    const int ticks = 8;
    for (int i = 0; i <= ticks; ++i) {
        const double v = tStart + (tEnd - tStart) * i / ticks;
        char label[48];
        if (timed) {
            snprintf(label, sizeof(label), "+%.1f s", v);
        } else {
            snprintf(label, sizeof(label), "event %d", static_cast<int>(lround(v)));
        }
        page += "<text class=\"tick\" x=\"" + num(x(v)) + "\" y=\"" + num(marksTop - 8) +
                "\" text-anchor=\"middle\">" + label + "</text>\n";
    }
    page += "<text x=\"4\" y=\"" + num(marksTop + 15) + "\">messages, errors, drift</text>\n";
    // What moves with the time axis when zooming: marks, bars and moves, in
    // groups of class "plotted", clipped to the plot.
    const std::string plotted = "<g clip-path=\"url(#plot-area)\"><g class=\"plotted\">";
    page += plotted;
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string& kind = events[i].kind;
        if (kind != "message" && kind != "error" && kind != "drift") continue;
        const double top = marksTop + (kind == "message" ? 2 : kind == "drift" ? 8 : 14);
        page += "<line class=\"mark " + kind + "\" id=\"mark-" + std::to_string(i) + "\" x1=\"" +
                num(x(t[i])) + "\" y1=\"" + num(top) + "\" x2=\"" + num(x(t[i])) + "\" y2=\"" +
                num(top + 8) + "\"><title>" + escaped(events[i].text) + "</title></line>\n";
    }
    page += "</g></g>\n";

    // Lanes and their bars.
    for (const auto& [key, list] : lanes) {
        const std::string name = "display " + id32(key.first) + " stack " + id32(key.second);
        const double top = laneY[key];
        const double h = lanePad * 2 + rowCount[key] * (barHeight + rowGap);
        page += "<g class=\"lane\" id=\"lane-d" + id32(key.first) + "-s" + id32(key.second) +
                "\" data-display=\"" + id32(key.first) + "\" data-stack=\"" + id32(key.second) +
                "\"><rect class=\"band\" x=\"0\" y=\"" + num(top) + "\" width=\"" +
                num(left + width + 20) + "\" height=\"" + num(h) +
                "\"/><text class=\"name\" x=\"4\" y=\"" + num(top + 13) + "\">" + name +
                "</text>\n" + plotted;
        for (const Segment& s : list) {
            const double x0 = x(s.start), x1 = std::max(x(s.end), x0 + 1.5);
            page += "<rect class=\"bar" + std::string(s.muted ? " muted" : "") + "\" data-pid=\"" +
                    std::to_string(s.pid) + "\" x=\"" + num(x0) + "\" y=\"" +
                    num(barY(key, s.row)) + "\" width=\"" + num(x1 - x0) + "\" height=\"" +
                    num(barHeight) + "\"><title>pid " + std::to_string(s.pid) + " on " + name +
                    (s.muted ? ", muted" : "") + "</title></rect>\n";
        }
        page += "</g></g></g>\n";
    }
    page += plotted;
    for (const Move& m : moves) {
        const Segment& from = lanes[m.from][m.fromIndex];
        const Segment& to = lanes[m.to][m.toIndex];
        const double y0 = barY(m.from, from.row) + barHeight / 2;
        const double y1 = barY(m.to, to.row) + barHeight / 2;
        page += "<path class=\"move\" data-move-pid=\"" + std::to_string(m.pid) + "\" d=\"M" +
                num(x(m.at)) + " " + num(y0) + " V" + num(y1) + "\"/>\n";
    }
    page +=
        "</g></g>\n</svg></div>\n<div id=\"info\"></div>\n<div id=\"filter\">all events</div>\n";

    page +=
        "<table id=\"events\"><thead><tr><th>#</th><th>line</th><th>time</th><th>kind</th>"
        "<th>event</th><th>reason</th></tr></thead><tbody>\n";
    for (size_t i = 0; i < events.size(); ++i) {
        const HistoryEvent& e = events[i];
        std::string pids;
        for (uint32_t pid : e.pids) pids += (pids.empty() ? "" : " ") + std::to_string(pid);
        page += "<tr class=\"event kind-" + e.kind + "\" data-pids=\"" + pids + "\"><td>" +
                std::to_string(i) + "</td><td>" + std::to_string(e.line) + "</td><td>" +
                escaped(e.time) + "</td><td>" + e.kind + "</td><td>" + escaped(e.text) +
                "</td><td>" + escaped(e.reason) + "</td></tr>\n";
    }
    page += "</tbody></table>\n<script>" + std::string(kScript) + "</script>\n</body></html>\n";
    return page;
}

bool writeHtmlPage(const ReplayHistory& history, const std::string& title, const std::string& path,
                   std::string& problem) {
    const std::string page = htmlPage(history, title);
    FILE* file = fopen(path.c_str(), "we");
    if (file == nullptr) {
        problem = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    const bool written = fwrite(page.data(), 1, page.size(), file) == page.size();
    const bool closed = fclose(file) == 0;
    if (!written || !closed) {
        problem = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

}  // namespace nbhost
