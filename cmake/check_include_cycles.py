#!/usr/bin/env python3
"""Finds circles among the library's files.

Usage: check_include_cycles.py SOURCE_DIR

A header and its source (dualinstance/WhiteList.h and .cpp) count as one
unit; a unit uses another when one of its files includes, with quotes, a
header of the other. Every group of units that use each other in a circle
is printed with the includes that close it, and the exit status is 1.
A circle listed in KNOWN is reported but accepted until it is broken; an
entry there that is no longer a circle fails the check too, so that the
list only shrinks.
"""

import os
import re
import sys

# The library's own folders (tests, tools and the stand-ins are not the
# library).
FOLDERS = ["audio", "dualinstance", "include", "input", "internal", "sensor"]
# Circles not broken yet (none now; an entry here must still be a circle).
KNOWN = []
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def units(source_dir):
    """{unit: [(file, included path), ...]} for every library file."""
    result = {}
    for folder in FOLDERS:
        for root, _, files in os.walk(os.path.join(source_dir, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(root, name), source_dir)
                with open(os.path.join(source_dir, path), encoding="utf-8") as f:
                    found = INCLUDE.findall(f.read())
                unit = os.path.splitext(path)[0]
                result.setdefault(unit, []).extend((path, inc) for inc in found)
    return result


def graph(all_units):
    edges = {u: {} for u in all_units}
    for unit, includes in all_units.items():
        for path, inc in includes:
            # Includes are written from the tree's root, or from include/
            # for the export marker.
            for candidate in (inc, "include/" + inc):
                target = os.path.splitext(os.path.normpath(candidate))[0]
                if target in all_units and target != unit:
                    edges[unit].setdefault(target, f"{path} includes \"{inc}\"")
                    break
    return edges


def circles(edges):
    """Strongly connected groups of more than one unit (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in edges[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return groups


def main():
    source_dir = sys.argv[1]
    sys.setrecursionlimit(10000)
    edges = graph(units(source_dir))
    groups = circles(edges)
    failed = False
    for group in groups:
        known = group in KNOWN
        failed = failed or not known
        print(("known circle, not broken yet: " if known else "circle: ") + ", ".join(group))
        for unit in group:
            for target, why in sorted(edges[unit].items()):
                if target in group:
                    print(f"  {why}")
    for group in KNOWN:
        if group not in groups:
            failed = True
            print("no longer a circle, take it off KNOWN: " + ", ".join(group))
    if failed:
        return 1
    print(f"no new circle among {len(edges)} units of the library")
    return 0

if __name__ == "__main__":
    sys.exit(main())
