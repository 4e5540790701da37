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

using Lane = ReplayHistory::Lane;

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

// raw as a JSON string for the page's data: control bytes as \xNN first
// (as in the text output), then JSON's escapes, and <, > and & as \u
// escapes so that nothing in it can end the script element holding it.
void appendJsonString(std::string& out, const std::string& raw) {
    const std::string text = printable(raw);
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    snprintf(code, sizeof(code), "\\u%04x", static_cast<unsigned>(c));
                    out += code;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string num(double value) {
    char text[32];
    snprintf(text, sizeof(text), "%.1f", value);
    return text;
}

// A time on the axis in as few characters as it needs (to the microsecond).
std::string shortNumber(double value) {
    char text[40];
    snprintf(text, sizeof(text), "%.6f", value);
    std::string out = text;
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out == "-" || out.empty() ? "0" : out;
}

std::string id32(uint32_t value) { return std::to_string(static_cast<int32_t>(value)); }

// One stretch of time a pid spent in one lane: its times on the axis, and
// the events that began and ended it as the page's data names them (an
// event's index; -2 the start of the axis, -1 its end).
struct Segment {
    uint32_t pid;
    double start, end;
    bool muted;
    long startEvent, endEvent;
    int row = 0;
};

// One row per display: its stacks, the pids it held over the replay and at
// its end, the stays drawn and how many of them were muted.
std::string summaryTable(const ReplayHistory& history,
                         const std::map<Lane, std::vector<Segment>>& lanes) {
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

// A stack's ids for the side-by-side view: those the other side does not
// hold (counting repeats) marked, the rest listed up to a bound.
std::string idsCell(const std::vector<int32_t>& ids, const std::vector<int32_t>& other) {
    if (ids.empty()) return "no ids";
    std::map<int32_t, size_t> left;
    for (int32_t id : other) ++left[id];
    std::string cell;
    size_t shown = 0, hidden = 0;
    for (int32_t id : ids) {
        auto it = left.find(id);
        const bool shared = it != left.end() && it->second > 0;
        if (shared) --it->second;
        if (!shared) {
            cell += "<span class=\"only-id\">" + std::to_string(id) + "</span> ";
        } else if (shown < 200) {
            cell += std::to_string(id) + " ";
            ++shown;
        } else {
            ++hidden;
        }
    }
    if (hidden > 0) cell += "and " + std::to_string(hidden) + " more held by both";
    return cell;
}

// The two dumps side by side: a row per display and per stack either
// holds, in the services' order, the rows where they differ highlighted.
std::string sideBySide(const Registry& policy, const Registry& mixer) {
    std::map<uint32_t, int> displays;  // 1 policy, 2 mixer, 3 both
    for (const auto& entry : policy.displays) displays[entry.first] |= 1;
    for (const auto& entry : mixer.displays) displays[entry.first] |= 2;
    std::string rows;
    size_t total = 0, differing = 0;
    auto row = [&](bool differs, uint32_t display, const std::string& stack,
                   const std::string& cells) {
        ++total;
        differing += differs;
        rows += "<tr class=\"pair" + std::string(differs ? " differs" : "") + "\" data-display=\"" +
                id32(display) + "\"" + (stack.empty() ? "" : " data-stack=\"" + stack + "\"") +
                "><td>" + id32(display) + "</td><td>" + (stack.empty() ? "" : stack) + "</td>" +
                cells + "</tr>\n";
    };
    const std::string missing = "<td class=\"side missing\">not held</td>";
    for (const auto& [id, where] : displays) {
        const Registry::Display* p = where & 1 ? &policy.displays.at(id) : nullptr;
        const Registry::Display* m = where & 2 ? &mixer.displays.at(id) : nullptr;
        row(where != 3, id, "",
            (p ? "<td class=\"side\">display, type " + std::to_string(p->type) + "</td>"
               : missing) +
                (m ? std::string("<td class=\"side\">display</td>") : missing));
        std::map<uint32_t, int> stacks;
        if (p)
            for (const auto& entry : p->stacks) stacks[entry.first] |= 1;
        if (m)
            for (const auto& entry : m->stacks) stacks[entry.first] |= 2;
        static const std::vector<int32_t> kNone;
        for (const auto& [stackId, in] : stacks) {
            const Registry::Stack* ps = in & 1 ? &p->stacks.at(stackId) : nullptr;
            const Registry::Stack* ms = in & 2 ? &m->stacks.at(stackId) : nullptr;
            bool differs = in != 3;
            std::string cells;
            if (ps && ms) {
                std::vector<int32_t> a = ps->ids, b = ms->ids;
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                const bool muteDiffers = ps->muted != ms->muted;
                differs = a != b || muteDiffers;
                const std::string mute = muteDiffers ? " diff-mute" : "";
                cells = "<td class=\"side\"><span class=\"mute" + mute + "\">" +
                        (ps->muted ? "muted" : "not muted") + "</span>; " +
                        idsCell(ps->ids, ms->ids) + "</td><td class=\"side\"><span class=\"mute" +
                        mute + "\">" + (ms->muted ? "muted" : "not muted") + "</span>; " +
                        idsCell(ms->ids, ps->ids) + "</td>";
            } else {
                const Registry::Stack* s = ps ? ps : ms;
                const std::string held = "<td class=\"side only-side\">" +
                                         std::string(s->muted ? "muted" : "not muted") + "; " +
                                         idsCell(s->ids, kNone) + "</td>";
                cells = ps ? held + missing : missing + held;
            }
            row(differs, id, id32(stackId), cells);
        }
    }
    return "<h2>The two dumps side by side</h2>\n<p id=\"side-by-side-counts\">" +
           std::to_string(differing) + " of " + std::to_string(total) +
           " rows differ (highlighted; ids only one side holds are marked)</p>\n"
           "<table id=\"side-by-side\"><thead><tr><th>display</th><th>stack</th><th>policy</th>"
           "<th>mixer</th></tr></thead><tbody>\n" +
           rows + "</tbody></table>\n";
}

const char kStyle[] = R"(
body { font: 13px/1.35 sans-serif; margin: 16px; color: #222; background: #fff; }
h1 { font-size: 18px; margin: 0 0 4px; }
h2 { font-size: 15px; margin: 14px 0 4px; }
.legend span { display: inline-block; margin-right: 14px; }
.swatch { display: inline-block; width: 14px; height: 9px; vertical-align: middle; margin-right: 4px; }
.swatch.hatch { background: repeating-linear-gradient(45deg, #d9822b 0 2px, #fff 2px 5px); }
#strip { display: block; }
#chart { border: 1px solid #ccc; overflow: auto; max-height: 70vh; position: relative; }
svg text { font: 11px sans-serif; fill: #333; }
.lane rect.band { fill: #e8ebf0; fill-opacity: 0.35; }
.lane:nth-child(even) rect.band { fill-opacity: 0.7; }
.lane text.name { font-weight: bold; }
.lane tspan.side-note { font-weight: normal; font-style: italic; fill: #a0521b; }
rect.bar { fill: #3b7dd8; cursor: pointer; }
rect.bar.muted { fill: #9aa7b8; stroke: #5a6472; stroke-width: 0.6; }
rect.bar.chosen { fill: #c2185b; stroke: #4a0a22; stroke-width: 0.8; }
text.label { font-size: 9px; fill: #fff; pointer-events: none; }
rect.one-sided.policy-only { fill: url(#hatch-policy); }
rect.one-sided.mixer-only { fill: url(#hatch-mixer); }
text.side-label { font-size: 10px; font-style: italic; fill: #8a4a12; pointer-events: none; }
path.move { stroke: #7a52c7; stroke-width: 1; fill: none; opacity: 0.45; pointer-events: none; }
path.move.chosen { stroke: #c2185b; opacity: 0.9; stroke-width: 1.5; }
rect.drift-band { fill: #ff9f1a; opacity: 0.6; }
rect.drift-band:hover { opacity: 0.9; }
line.mark { stroke-width: 1.5; }
line.mark.message { stroke: #2e8b57; }
line.mark.error { stroke: #d62728; stroke-width: 2; }
line.mark.drift { stroke: #ff9f1a; stroke-width: 3; }
line.axis { stroke: #888; }
#info { position: fixed; right: 16px; top: 16px; width: 420px; max-height: 60vh; overflow: auto;
        background: #fffef4; border: 1px solid #c9b458; padding: 8px; display: none;
        box-shadow: 0 2px 8px rgba(0,0,0,.2); }
#info .stay { margin: 4px 0; padding: 3px; background: #fff3d6; }
table { border-collapse: collapse; margin-top: 6px; }
th, td { border-bottom: 1px solid #e2e2e2; padding: 2px 6px; text-align: left; vertical-align: top; }
th { background: #f0f0f0; position: sticky; top: 0; }
#event-box { max-height: 55vh; overflow: auto; border: 1px solid #ccc; margin-top: 6px; }
#events { table-layout: fixed; width: 100%; margin: 0; }
#events td { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; height: 16px;
             line-height: 16px; padding: 1px 6px; }
#events tr.spacer td { padding: 0; border: 0; }
tr.kind-error td { color: #b00; }
tr.kind-drift td { color: #a55b00; }
tr.kind-message td { color: #1d6b3f; }
tr.explains td { background: #fff3d6; }
#filter { margin-top: 8px; }
#controls { margin: 6px 0; }
#controls button, #controls input { font: inherit; margin-right: 6px; }
#summary { margin: 6px 0 10px; }
#side-by-side tr.differs td { background: #fff0e0; }
#side-by-side td.missing { color: #999; font-style: italic; }
#side-by-side td.only-side { background: #ffe2c2; }
#side-by-side .only-id, #side-by-side .diff-mute { background: #ffb870; font-weight: bold; padding: 0 2px; }
)";

const char kScript[] = R"(
window.onerror = function (message, source, line) {
  var e = document.getElementById('script-error') || document.createElement('div');
  e.id = 'script-error';
  e.textContent = 'script error: ' + message + ' (line ' + line + ')';
  document.body.appendChild(e);
};
(function () {
  var data = JSON.parse(document.getElementById('replay-data').textContent);
  var ev = data.ev, kinds = data.kinds, lanes = data.lanes, moves = data.moves;
  var timed = data.timed === 1, times = data.t;
  var T0 = data.t0, T1 = data.t1, left = data.left, width = data.width;
  var barH = data.barH, rowStep = data.rowStep, lanePad = data.lanePad;
  var svg = document.getElementById('timeline'), strip = document.getElementById('strip');
  var NS = svg.namespaceURI;
  var chart = document.getElementById('chart');
  var laneEls = svg.querySelectorAll('g.lane');
  var moveLayer = document.getElementById('moves'), bandLayer = document.getElementById('bands');
  var markLayer = document.getElementById('marks');
  var info = document.getElementById('info'), filter = document.getElementById('filter');
  // An event's place on the axis (-2: its start, -1: its end).
  function T(i) { return i === -1 ? T1 : i === -2 ? T0 : timed ? times[i] : i; }
  function laneName(l) { return 'display ' + lanes[l][0] + ' stack ' + lanes[l][1]; }
  // Each pid's events and stays (lane, index of the stay's first field).
  var byPid = {}, staysOf = {};
  for (var i = 0; i < ev.length; i++) {
    var pids = ev[i][5];
    for (var j = 0; j < pids.length; j++) (byPid[pids[j]] = byPid[pids[j]] || []).push(i);
  }
  for (var l = 0; l < lanes.length; l++) {
    var segs = lanes[l][5];
    for (var s = 0; s < segs.length; s += 5) (staysOf[segs[s]] = staysOf[segs[s]] || []).push([l, s]);
  }
  Object.keys(staysOf).forEach(function (pid) {
    staysOf[pid].sort(function (a, b) { return T(lanes[a[0]][5][a[1] + 1]) - T(lanes[b[0]][5][b[1] + 1]); });
  });
  function el(name, attrs, text) {
    var e = document.createElementNS(NS, name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function titled(e, text) { e.appendChild(el('title', {}, text)); return e; }
  function eventText(i) {
    var e = ev[i];
    return 'line ' + e[0] + (e[1] ? ' [' + e[1] + ']' : '') + ': ' + e[3];
  }

  // The view: a zoom factor and the fraction of the axis at its left edge.
  var view = {k: 1, start: 0}, chosen = null;
  function range() {
    var v0 = T0 + (T1 - T0) * view.start;
    return [v0, v0 + (T1 - T0) / view.k];
  }
  function clampView() {
    view.k = Math.max(1, Math.min(view.k, 1e6));
    view.start = Math.max(0, Math.min(view.start, 1 - 1 / view.k));
  }

  // Draws what is in view: the lanes within the chart's scrolled window
  // (and a margin), and in them the stays, one-sided stretches and moves
  // over the visible time; the marks and drift bands over that time, one
  // per pixel and kind, so a crowded axis costs its width, not its events.
  var drawn = [];
  function render() {
    clampView();
    var r = range(), span = r[1] - r[0] || 1;
    var X = function (t) { return left + (t - r[0]) / span * width; };
    var clip = function (t) { return Math.max(left, Math.min(left + width, X(t))); };
    svg.setAttribute('data-zoom', String(Math.round(view.k * 1000) / 1000));
    svg.setAttribute('data-view-t0', String(r[0]));
    svg.setAttribute('data-view-t1', String(r[1]));
    var ticks = strip.querySelectorAll('text.tick');
    for (var i = 0; i < ticks.length; i++) {
      var v = r[0] + span * i / (ticks.length - 1);
      ticks[i].textContent = timed ? '+' + v.toFixed(view.k > 50 ? 3 : 1) + ' s' : 'event ' + Math.round(v);
    }
    for (var d = 0; d < drawn.length; d++) {
      var g = laneEls[drawn[d]];
      while (g.childNodes.length > 2) g.removeChild(g.lastChild);
    }
    drawn = [];
    var top = chart.scrollTop - 300, bottom = chart.scrollTop + (chart.clientHeight || 600) + 300;
    var bars = 0, labels = 0;
    for (var l = 0; l < lanes.length; l++) {
      var lane = lanes[l], y = lane[3], h = lane[4];
      if (y + h < top || y > bottom) continue;
      drawn.push(l);
      var g = laneEls[l], sides = lane[6], segs = lane[5];
      for (var k = 0; k < sides.length; k += 3) {
        var a = T(sides[k]), b = T(sides[k + 1]);
        if (b < r[0] || a > r[1]) continue;
        var x0 = clip(a), w = Math.max(2, clip(b) - x0);
        var which = sides[k + 2] === 1 ? 'policy only' : 'mixer only';
        g.appendChild(titled(el('rect', {'class': 'one-sided ' + which.replace(' ', '-'), x: x0, y: y,
            width: w, height: h, 'data-start': a, 'data-end': b}),
            which + ': ' + laneName(l) + ' is held by the ' + which.split(' ')[0] +
            ' service alone here'));
        if (w > 70) g.appendChild(el('text', {'class': 'side-label', x: x0 + w - 4, y: y + h - 3,
            'text-anchor': 'end'}, which));
      }
      for (var k = 0; k < segs.length; k += 5) {
        var a = T(segs[k + 1]), b = T(segs[k + 2]);
        if (b < r[0] || a > r[1]) continue;
        var pid = segs[k], x0 = clip(a), w = Math.max(1.5, clip(b) - x0);
        var by = y + lanePad + segs[k + 4] * rowStep;
        var bar = el('rect', {'class': 'bar' + (segs[k + 3] ? ' muted' : '') + (String(pid) === chosen ? ' chosen' : ''),
            'data-pid': pid, 'data-lane': l, 'data-seg': k, 'data-start': a, 'data-end': b,
            x: x0.toFixed(1), y: by, width: w.toFixed(1), height: barH});
        titled(bar, 'pid ' + pid + ' on ' + laneName(l) + (segs[k + 3] ? ', muted' : ''));
        g.appendChild(bar);
        bars++;
        if (w >= String(pid).length * 5.5 + 6) {
          g.appendChild(el('text', {'class': 'label', x: (x0 + 3).toFixed(1), y: by + barH - 2.5}, String(pid)));
          labels++;
        }
      }
    }
    svg.setAttribute('data-bars', String(bars));
    svg.setAttribute('data-labels', String(labels));
    // Moves: each its own line while few are in view, else all but the
    // chosen pid's in one path.
    moveLayer.textContent = '';
    var many = [], single = [];
    for (var m = 0; m < moves.length; m += 6) {
      var at = T(moves[m + 1]);
      if (at < r[0] || at > r[1]) continue;
      var from = lanes[moves[m + 2]], to = lanes[moves[m + 4]];
      var y0 = from[3] + lanePad + from[5][moves[m + 3] + 4] * rowStep + barH / 2;
      var y1 = to[3] + lanePad + to[5][moves[m + 5] + 4] * rowStep + barH / 2;
      if (Math.max(y0, y1) < top || Math.min(y0, y1) > bottom) continue;
      var path = 'M' + X(at).toFixed(1) + ' ' + y0 + 'V' + y1;
      if (String(moves[m]) === chosen) single.push([moves[m], path, ' chosen']);
      else many.push([moves[m], path, '']);
    }
    if (many.length > 1500) {
      moveLayer.appendChild(el('path', {'class': 'move', 'data-moves': many.length,
          d: many.map(function (e) { return e[1]; }).join('')}));
      many = [];
    }
    many.concat(single).forEach(function (e) {
      moveLayer.appendChild(el('path', {'class': 'move' + e[2], 'data-move-pid': e[0], d: e[1]}));
    });
    // Marks and drift bands.
    markLayer.textContent = '';
    bandLayer.textContent = '';
    var cells = {};
    for (var i = 0; i < ev.length; i++) {
      var kind = kinds[ev[i][2]];
      if (kind !== 'message' && kind !== 'error' && kind !== 'drift') continue;
      var t = T(i);
      if (t < r[0] || t > r[1]) continue;
      // Drift bands cross every lane: one per three pixels at most.
      var key = kind + (kind === 'drift' ? Math.round(X(t) / 3) : Math.round(X(t)));
      (cells[key] = cells[key] || {kind: kind, x: X(t), events: []}).events.push(i);
    }
    var height = Number(svg.getAttribute('height'));
    var keys = Object.keys(cells), driftCells = 0;
    keys.forEach(function (key) { if (cells[key].kind === 'drift') driftCells++; });
    // Wide where drift is rare, so one difference is plain to see.
    var bandWidth = driftCells < 100 ? 6 : 3;
    keys.forEach(function (key) {
      var c = cells[key], n = c.events.length;
      var text = n === 1 ? eventText(c.events[0]) : n + ' ' + c.kind + 's here, the first: ' + eventText(c.events[0]);
      if (c.kind === 'drift') {
        var list = c.events.slice(0, 6).map(eventText).join('\n');
        if (n > 6) list += '\n... ' + (n - 6) + ' more';
        bandLayer.appendChild(titled(el('rect', {'class': 'drift-band', x: (c.x - bandWidth / 2).toFixed(1), y: 0, width: bandWidth,
            height: height, 'data-events': c.events.join(' ')}), 'the services differ: ' + list));
      }
      var top = c.kind === 'message' ? 2 : c.kind === 'drift' ? 8 : 14;
      markLayer.appendChild(titled(el('line', {'class': 'mark ' + c.kind, x1: c.x.toFixed(1), y1: 24 + top,
          x2: c.x.toFixed(1), y2: 24 + top + 8, 'data-count': n}), text));
    });
  }
  var pending = false;
  function later() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () { pending = false; render(); });
  }
  chart.addEventListener('scroll', later);

  // The table of events: only the rows in its scrolled window (and a
  // margin) exist; spacers stand for the others. All events, or the
  // chosen pid's.
  var box = document.getElementById('event-box'), tbody = document.getElementById('event-rows');
  var list = null, rowH = 19, explains = {};
  function rowCount() { return list ? list.length : ev.length; }
  function spacer(h) {
    var tr = document.createElement('tr'), td = document.createElement('td');
    tr.className = 'spacer';
    td.colSpan = 6;
    td.style.height = h + 'px';
    tr.appendChild(td);
    return tr;
  }
  function renderRows() {
    var n = rowCount();
    var first = Math.max(0, Math.floor(box.scrollTop / rowH) - 60);
    var last = Math.min(n, first + Math.ceil((box.clientHeight || 600) / rowH) + 120);
    tbody.textContent = '';
    if (first > 0) tbody.appendChild(spacer(first * rowH));
    for (var p = first; p < last; p++) {
      var i = list ? list[p] : p, e = ev[i], tr = document.createElement('tr');
      tr.className = 'event kind-' + kinds[e[2]] + (explains[i] ? ' explains' : '');
      tr.setAttribute('data-pids', e[5].join(' '));
      tr.setAttribute('data-index', i);
      [i, e[0], e[1], kinds[e[2]], e[3], e[4]].forEach(function (v) {
        var td = document.createElement('td');
        td.textContent = String(v);
        tr.appendChild(td);
      });
      tr.cells[4].title = e[3];
      tr.cells[5].title = e[4];
      tbody.appendChild(tr);
    }
    if (last < n) tbody.appendChild(spacer((n - last) * rowH));
    box.setAttribute('data-rows', String(last - first));
    var row = tbody.querySelector('tr.event');
    if (row && row.offsetHeight > 0 && Math.abs(row.offsetHeight - rowH) > 0.5) {
      rowH = row.offsetHeight;
      renderRows();
    }
  }
  var rowsPending = false;
  box.addEventListener('scroll', function () {
    if (rowsPending) return;
    rowsPending = true;
    requestAnimationFrame(function () { rowsPending = false; renderRows(); });
  });

  // Pointing at a bar: that stay, the events that began and ended it, and
  // the pid's events (the first 40).
  function show(pid, lane, seg) {
    var list = byPid[pid] || [];
    info.textContent = '';
    var head = document.createElement('b');
    head.textContent = 'pid ' + pid + ': ' + list.length + ' events';
    info.appendChild(head);
    if (lane !== undefined) {
      var segs = lanes[lane][5], stay = document.createElement('div');
      stay.className = 'stay';
      var from = segs[seg + 1], to = segs[seg + 2];
      stay.textContent = 'this stay: ' + laneName(lane) + (segs[seg + 3] ? ', muted' : '') +
          '; from ' + (from >= 0 ? '#' + from + ' ' + eventText(from) + (ev[from][4] ? ' (' + ev[from][4] + ')' : '') : 'the start') +
          '; until ' + (to >= 0 ? '#' + to + ' ' + eventText(to) : 'the end');
      info.appendChild(stay);
    }
    for (var k = 0; k < list.length && k < 40; k++) {
      var line = document.createElement('div'), e = ev[list[k]];
      line.textContent = '#' + list[k] + ' ' + kinds[e[2]] + ' ' + eventText(list[k]);
      if (e[4]) {
        var why = document.createElement('i');
        why.textContent = ' ' + e[4];
        line.appendChild(why);
      }
      info.appendChild(line);
    }
    if (list.length > 40) info.appendChild(document.createTextNode('... ' + (list.length - 40) + ' more'));
    info.style.display = 'block';
  }
  // Clicking a bar: only its pid's events in the table (again: all), the
  // events that began and ended the stay marked.
  function choose(pid, lane, seg) {
    chosen = chosen === pid ? null : pid;
    explains = {};
    if (chosen !== null && lane !== undefined) {
      var segs = lanes[lane][5];
      if (segs[seg + 1] >= 0) explains[segs[seg + 1]] = true;
      if (segs[seg + 2] >= 0) explains[segs[seg + 2]] = true;
    }
    list = chosen === null ? null : (byPid[chosen] || []);
    box.scrollTop = 0;
    filter.textContent = chosen === null ? 'all events' : 'events of pid ' + chosen +
        ' (click the bar again for all)';
    render();
    renderRows();
  }
  function barOf(target) {
    return target && target.getAttribute && target.getAttribute('data-pid') !== null ? target : null;
  }
  chart.addEventListener('mouseover', function (e) {
    var bar = barOf(e.target);
    if (bar) show(bar.getAttribute('data-pid'), Number(bar.getAttribute('data-lane')), Number(bar.getAttribute('data-seg')));
  });
  chart.addEventListener('mouseout', function (e) {
    if (barOf(e.target) && chosen === null) info.style.display = 'none';
  });
  chart.addEventListener('click', function (e) {
    var bar = barOf(e.target);
    if (!bar) return;
    var pid = bar.getAttribute('data-pid'), lane = Number(bar.getAttribute('data-lane')), seg = Number(bar.getAttribute('data-seg'));
    choose(pid, lane, seg);
    show(pid, lane, seg);
  });

  // Zoom and pan over time.
  function zoom(factor, at) {
    var centre = view.start + at / view.k;
    view.k *= factor;
    view.start = centre - at / view.k;
    render();
  }
  document.getElementById('zoom-in').onclick = function () { zoom(2, 0.5); };
  document.getElementById('zoom-out').onclick = function () { zoom(0.5, 0.5); };
  document.getElementById('zoom-reset').onclick = function () { view.k = 1; view.start = 0; render(); };
  document.getElementById('pan-left').onclick = function () { view.start -= 0.25 / view.k; render(); };
  document.getElementById('pan-right').onclick = function () { view.start += 0.25 / view.k; render(); };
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
    later();
  });

  // Search for a pid: its events in the table, its first stay brought into
  // view (scrolled to, and panned to when zoomed in).
  var search = document.getElementById('pid-search');
  var found = document.getElementById('search-result');
  function find(pid) {
    if (!pid) { found.textContent = ''; return; }
    var stays = staysOf[pid] || [];
    found.setAttribute('data-hits', String(stays.length));
    if (stays.length === 0) { found.textContent = 'no bar of pid ' + pid; return; }
    found.textContent = 'pid ' + pid + ': ' + stays.length + (stays.length === 1 ? ' bar' : ' bars');
    var lane = stays[0][0], seg = stays[0][1], start = T(lanes[lane][5][seg + 1]);
    chart.scrollTop = Math.max(0, lanes[lane][3] - 40);
    if (view.k > 1) view.start = (start - T0) / (T1 - T0) - 0.1 / view.k;
    if (chosen !== pid) choose(pid, lane, seg); else render();
    show(pid, lane, seg);
  }
  search.addEventListener('change', function () { find(search.value.trim()); });
  // The same from the address, so that a view can be linked (and checked):
  // page.html#zoom=8&at=0.5&pid=812
  var hash = {};
  location.hash.replace(/^#/, '').split('&').forEach(function (kv) {
    var p = kv.split('='); if (p[0]) hash[p[0]] = decodeURIComponent(p[1] || '');
  });
  if (hash.zoom) zoom(Number(hash.zoom), hash.at ? Number(hash.at) : 0.5);
  render();
  renderRows();
  if (hash.pid) { search.value = hash.pid; find(hash.pid); }
  var ready = document.createElement('div');
  ready.id = 'page-ready';
  ready.setAttribute('data-events', String(ev.length));
  ready.style.display = 'none';
  document.body.appendChild(ready);
})();
)";

}  // namespace

std::string htmlPage(const ReplayHistory& history, const std::string& title,
                     const DumpPair& dumps) {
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
    auto startCode = [&t](size_t event) {
        return event < t.size() ? static_cast<long>(event) : -2L;
    };
    auto endCode = [&t](size_t event) { return event < t.size() ? static_cast<long>(event) : -1L; };

    // Segments per lane, from each pid's changes (the mixer's place).
    std::map<Lane, std::vector<Segment>> lanes;
    for (const auto& lane : history.lanes) lanes[lane];
    struct Move {
        uint32_t pid;
        long at;
        Lane from, to;
        size_t fromIndex, toIndex;
    };
    std::vector<Move> moves;
    for (const auto& [pid, changes] : history.pids) {
        const Lane* previous = nullptr;
        size_t previousIndex = 0;
        for (size_t k = 0; k < changes.size(); ++k) {
            const PidState& s = changes[k].state;
            if (!s.mixer.held) {
                previous = nullptr;
                continue;
            }
            const long from = startCode(changes[k].event);
            const long to = k + 1 < changes.size() ? endCode(changes[k + 1].event) : -1;
            const double start = from >= 0 ? t[static_cast<size_t>(from)] : tStart;
            const double end = to >= 0 ? t[static_cast<size_t>(to)] : tEnd;
            const Lane key{s.mixer.display, s.mixer.stack};
            auto& list = lanes[key];
            list.push_back({pid, start, std::max(end, start), s.muted, from, to});
            if (previous != nullptr && *previous != key)
                moves.push_back({pid, from, *previous, key, previousIndex, list.size() - 1});
            previous = &lanes.find(key)->first;
            previousIndex = list.size() - 1;
        }
    }
    // Rows within a lane: a segment takes the first row free at its start.
    std::map<Lane, int> rowCount;
    for (auto& [key, list] : lanes) {
        std::vector<size_t> order(list.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&list = list](size_t a, size_t b) {
            return list[a].start < list[b].start;
        });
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
    // Stretches of a lane held by one service alone, and what the lane's
    // name says of them: "policy only" or "mixer only" when always so.
    struct OneSided {
        long from, to;
        int side;
    };
    std::map<Lane, std::vector<OneSided>> oneSided;
    std::map<Lane, std::string> sideNote;
    for (const auto& [key, changes] : history.laneSides) {
        std::vector<OneSided>& list = oneSided[key];
        bool always = !changes.empty();
        for (size_t k = 0; k < changes.size(); ++k) {
            const int sides = changes[k].sides;
            if (sides == LaneChange::kNeither) continue;
            if (sides != changes[0].sides) always = false;
            if (sides == LaneChange::kBoth) continue;
            list.push_back({startCode(changes[k].event),
                            k + 1 < changes.size() ? endCode(changes[k + 1].event) : -1, sides});
        }
        if (list.empty()) continue;
        if (always && changes[0].sides != LaneChange::kBoth) {
            sideNote[key] = changes[0].sides == LaneChange::kPolicy ? "policy only" : "mixer only";
        } else {
            sideNote[key] = "one service only at times (hatched)";
        }
        rowCount[key] = std::max(rowCount[key], 2);
    }

    const double left = 210, width = 1060, barHeight = 12, rowGap = 2, lanePad = 4;
    const double rowStep = barHeight + rowGap;
    std::map<Lane, double> laneY;
    double y = 0;
    for (const auto& entry : lanes) {
        laneY[entry.first] = y;
        y += lanePad * 2 + rowCount[entry.first] * rowStep;
    }
    const double height = y + 10;

    std::string page;
    page.reserve(8192 + events.size() * 160);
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
        "<span><i class=\"swatch\" style=\"background:#ff9f1a\"></i>drift (a band across the "
        "lanes where the services differ)</span><span><i class=\"swatch hatch\"></i>a lane one "
        "service holds alone</span>"
        "<span>point at a bar for its stay and its pid's events; click it to filter the "
        "table</span></p>\n";
    page += summaryTable(history, lanes);
    if (dumps.policy != nullptr && dumps.mixer != nullptr)
        page += sideBySide(*dumps.policy, *dumps.mixer);
    page +=
        "<div id=\"controls\"><button id=\"zoom-in\">zoom in</button><button "
        "id=\"zoom-out\">zoom out</button><button id=\"pan-left\">&larr;</button><button "
        "id=\"pan-right\">&rarr;</button><button id=\"zoom-reset\">whole replay</button>"
        "<label>pid <input id=\"pid-search\" size=\"8\" placeholder=\"812\"></label><span "
        "id=\"search-result\"></span> (ctrl and the wheel zoom where it points; drag pans)</div>\n";

    // The axis, its ticks and the marks above the lanes, outside the
    // chart's scrolled area so they stay in sight.
    const std::string fullWidth = num(left + width + 20);
    page += "<svg id=\"strip\" width=\"" + fullWidth +
            "\" height=\"48\" role=\"img\"><line class=\"axis\" x1=\"" + num(left) +
            "\" y1=\"24\" x2=\"" + num(left + width) + "\" y2=\"24\"/>\n";
    const int ticks = 8;
    for (int i = 0; i <= ticks; ++i) {
        page += "<text class=\"tick\" x=\"" + num(left + width * i / ticks) +
                "\" y=\"16\" text-anchor=\"middle\"></text>\n";
    }
    page += "<text x=\"4\" y=\"39\">messages, errors, drift</text><g id=\"marks\"></g></svg>\n";
    page += "<div id=\"chart\"><svg id=\"timeline\" width=\"" + fullWidth + "\" height=\"" +
            num(height) + "\" role=\"img\" data-timed=\"" + (timed ? "1" : "0") +
            "\" data-left=\"" + num(left) + "\" data-width=\"" + num(width) + "\">\n";
    page +=
        "<defs><pattern id=\"hatch-policy\" patternUnits=\"userSpaceOnUse\" width=\"7\" "
        "height=\"7\" patternTransform=\"rotate(45)\"><rect width=\"7\" height=\"7\" "
        "fill=\"#fff6e8\"/><rect width=\"2.5\" height=\"7\" fill=\"#d9822b\" "
        "opacity=\"0.55\"/></pattern><pattern id=\"hatch-mixer\" patternUnits=\"userSpaceOnUse\" "
        "width=\"7\" height=\"7\" patternTransform=\"rotate(-45)\"><rect width=\"7\" "
        "height=\"7\" fill=\"#f3ecff\"/><rect width=\"2.5\" height=\"7\" fill=\"#8a5cd6\" "
        "opacity=\"0.55\"/></pattern></defs>\n";
    // The drift bands lie under the lanes (whose backgrounds let them
    // through), so bars stay on top where they cross.
    page += "<g id=\"bands\"></g>\n";
    // Each lane: its band and name; the script adds what is in view.
    for (const auto& [key, list] : lanes) {
        const double h = lanePad * 2 + rowCount[key] * rowStep;
        const auto note = sideNote.find(key);
        page += "<g class=\"lane\" id=\"lane-d" + id32(key.first) + "-s" + id32(key.second) +
                "\" data-display=\"" + id32(key.first) + "\" data-stack=\"" + id32(key.second) +
                "\"" + (note != sideNote.end() ? " data-one-sided=\"1\"" : "") +
                "><rect class=\"band\" x=\"0\" y=\"" + num(laneY[key]) + "\" width=\"" + fullWidth +
                "\" height=\"" + num(h) + "\"/><text class=\"name\" x=\"4\" y=\"" +
                num(laneY[key] + 13) + "\">display " + id32(key.first) + " stack " +
                id32(key.second) +
                (note != sideNote.end()
                     ? "<tspan class=\"side-note\" x=\"4\" dy=\"13\">" + note->second + "</tspan>"
                     : "") +
                "</text></g>\n";
    }
    page +=
        "<g id=\"moves\"></g></svg></div>\n<div id=\"info\"></div>\n"
        "<div id=\"filter\">all events</div>\n";
    page +=
        "<div id=\"event-box\"><table id=\"events\"><colgroup><col style=\"width:5em\"><col "
        "style=\"width:4em\"><col style=\"width:11em\"><col style=\"width:5.5em\"><col "
        "style=\"width:45%\"><col></colgroup><thead><tr><th>#</th><th>line</th><th>time</th>"
        "<th>kind</th><th>event</th><th>reason</th></tr></thead><tbody id=\"event-rows\">"
        "</tbody></table></div>\n";

    // The data the script draws from.
    std::vector<std::string> kinds;
    std::map<std::string, size_t> kindIndex;
    for (const HistoryEvent& e : events) {
        if (kindIndex.emplace(e.kind, kinds.size()).second) kinds.push_back(e.kind);
    }
    page += "<script type=\"application/json\" id=\"replay-data\">{\"timed\":";
    page += timed ? "1" : "0";
    page += ",\"t0\":" + shortNumber(tStart) + ",\"t1\":" + shortNumber(tEnd) +
            ",\"left\":" + shortNumber(left) + ",\"width\":" + shortNumber(width) +
            ",\"barH\":" + shortNumber(barHeight) + ",\"rowStep\":" + shortNumber(rowStep) +
            ",\"lanePad\":" + shortNumber(lanePad) + ",\"kinds\":[";
    for (size_t k = 0; k < kinds.size(); ++k) {
        if (k) page += ',';
        appendJsonString(page, kinds[k]);
    }
    page += "]";
    if (timed) {
        page += ",\"t\":[";
        for (size_t i = 0; i < t.size(); ++i) {
            if (i) page += ',';
            page += shortNumber(t[i]);
        }
        page += "]";
    }
    page += ",\n\"ev\":[";
    for (size_t i = 0; i < events.size(); ++i) {
        const HistoryEvent& e = events[i];
        page += i ? ",\n[" : "\n[";
        page += std::to_string(e.line) + ",";
        appendJsonString(page, e.time);
        page += "," + std::to_string(kindIndex[e.kind]) + ",";
        appendJsonString(page, e.text);
        page += ",";
        appendJsonString(page, e.reason);
        page += ",[";
        for (size_t k = 0; k < e.pids.size(); ++k)
            page += (k ? "," : "") + std::to_string(e.pids[k]);
        page += "]]";
    }
    page += "],\n\"lanes\":[";
    std::map<Lane, size_t> laneIndex;
    for (const auto& [key, list] : lanes) {
        const size_t index = laneIndex.size();
        laneIndex[key] = index;
        page += index ? ",\n[" : "\n[";
        page += id32(key.first) + "," + id32(key.second) + "," + std::to_string(rowCount[key]) +
                "," + shortNumber(laneY[key]) + "," +
                shortNumber(lanePad * 2 + rowCount[key] * rowStep) + ",[";
        for (size_t k = 0; k < list.size(); ++k) {
            const Segment& s = list[k];
            page += (k ? "," : "") + std::to_string(s.pid) + "," + std::to_string(s.startEvent) +
                    "," + std::to_string(s.endEvent) + "," + (s.muted ? "1" : "0") + "," +
                    std::to_string(s.row);
        }
        page += "],[";
        const auto sided = oneSided.find(key);
        if (sided != oneSided.end()) {
            for (size_t k = 0; k < sided->second.size(); ++k) {
                const OneSided& o = sided->second[k];
                page += (k ? "," : "") + std::to_string(o.from) + "," + std::to_string(o.to) + "," +
                        std::to_string(o.side);
            }
        }
        page += "]]";
    }
    page += "],\n\"moves\":[";
    for (size_t k = 0; k < moves.size(); ++k) {
        const Move& m = moves[k];
        // A stay's place in the data: five numbers each.
        page += (k ? "," : "") + std::to_string(m.pid) + "," + std::to_string(m.at) + "," +
                std::to_string(laneIndex[m.from]) + "," + std::to_string(m.fromIndex * 5) + "," +
                std::to_string(laneIndex[m.to]) + "," + std::to_string(m.toIndex * 5);
    }
    page += "]}\n</script>\n<script>" + std::string(kScript) + "</script>\n</body></html>\n";
    return page;
}

bool writeHtmlPage(const ReplayHistory& history, const std::string& title, const std::string& path,
                   std::string& problem, const DumpPair& dumps) {
    const std::string page = htmlPage(history, title, dumps);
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
