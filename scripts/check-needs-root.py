#!/usr/bin/env python3
"""Checks that the "needs-root" label is true: the GoogleTest cases that
carry it are exactly those that skip when an unprivileged user runs them.

Runs each test executable of a build once as the user nobody (setpriv, no
groups, no capabilities) over the cases CTest knows, reads which of them
skipped from GoogleTest's JSON report, and compares that set with
`ctest -L needs-root`. A case that skips as nobody for another reason (a
program missing from the machine) is run again as root; if it skips there
too, it is no root case and is only named. The browser cases are left out:
they need Chromium, not root. Needs root itself (to become nobody).

  scripts/check-needs-root.py [BUILD_DIR]      (default: build/default)
"""

import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

NOBODY = 65534


def ctest_tests(build):
    out = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
    for test in json.loads(out)["tests"]:
        labels = []
        for prop in test.get("properties", []):
            if prop["name"] == "LABELS":
                labels = prop["value"]
        yield test["name"], test.get("command", []), labels


def gtest_case(command):
    """The executable and the case of a CTest test made by
    gtest_discover_tests, or None for any other test."""
    if not command or not os.path.basename(command[0]).startswith("nbfunc_"):
        return None
    for arg in command[1:]:
        if arg.startswith("--gtest_filter="):
            return command[0], arg[len("--gtest_filter="):]
    return None


def run_cases(exe, cases, work, as_nobody):
    """Runs the cases in one process; returns {case: result} with result one
    of "RUN", "SKIPPED", "FAILED", "MISSING" (no report: the run crashed)."""
    report = os.path.join(work, "home", os.path.basename(exe) + (".nobody" if as_nobody else ".root") + ".json")
    home = os.path.join(work, "home")
    env = dict(os.environ, HOME=home, TMPDIR=home)
    cmd = [exe, "--gtest_filter=" + ":".join(sorted(cases)), "--gtest_output=json:" + report]
    if as_nobody:
        cmd = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
               "--inh-caps=-all", "--bounding-set=-all", "--"] + cmd
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, cwd=home)
    results = {case: "MISSING" for case in cases}
    try:
        with open(report) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return results
    for suite in data.get("testsuites", []):
        for test in suite.get("testsuite", []):
            name = suite["name"] + "." + test["name"]
            if name not in results:
                continue
            if test.get("result") == "SKIPPED":
                results[name] = "SKIPPED"
            elif test.get("failures"):
                results[name] = "FAILED"
            else:
                results[name] = "RUN"
    return results


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    if os.geteuid() != 0:
        print("check-needs-root: run as root (it becomes nobody to run the cases)", file=sys.stderr)
        return 2
    if not shutil.which("setpriv"):
        print("check-needs-root: setpriv (util-linux) not found", file=sys.stderr)
        return 2

    by_exe = {}
    ctest_name = {}
    labelled = set()
    for name, command, labels in ctest_tests(build):
        found = gtest_case(command)
        if not found or "browser" in labels:
            continue
        exe, case = found
        by_exe.setdefault(exe, set()).add(case)
        ctest_name[(exe, case)] = name
        if "needs-root" in labels:
            labelled.add(name)
    if not by_exe:
        print("check-needs-root: no GoogleTest cases in %s (build it first)" % build, file=sys.stderr)
        return 2

    work = tempfile.mkdtemp(prefix="nbfunc-needs-root.")
    try:
        os.mkdir(os.path.join(work, "home"))
        os.chmod(work, 0o755)
        os.chown(os.path.join(work, "home"), NOBODY, NOBODY)
        jobs = int(os.environ.get("NBFUNC_JOBS", os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            nobody = dict(zip(by_exe, pool.map(lambda e: run_cases(e, by_exe[e], work, True), by_exe)))
        skipped = {exe: {c for c, r in res.items() if r == "SKIPPED"} for exe, res in nobody.items()}
        # Skips that are not about root: the same cases skip for root too.
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            todo = [e for e in skipped if skipped[e]]
            root = dict(zip(todo, pool.map(lambda e: run_cases(e, skipped[e], work, False), todo)))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    status = 0
    needs_root = set()
    anyway = set()
    for exe, res in nobody.items():
        for case, result in sorted(res.items()):
            name = ctest_name[(exe, case)]
            if result == "SKIPPED":
                if root.get(exe, {}).get(case) == "SKIPPED":
                    print("check-needs-root: note: %s skips for root too (not a root case)" % name)
                    anyway.add(name)
                else:
                    needs_root.add(name)
            elif result in ("FAILED", "MISSING"):
                print("check-needs-root: %s %s as nobody: a case that needs root must skip" %
                      (name, "failed" if result == "FAILED" else "gave no result"))
                status = 1
    for name in sorted(needs_root - labelled):
        print("check-needs-root: %s skips without root but is not labelled needs-root" % name)
        status = 1
    for name in sorted(labelled - needs_root - anyway):
        print("check-needs-root: %s is labelled needs-root but runs without root" % name)
        status = 1
    total = sum(len(c) for c in by_exe.values())
    print("check-needs-root: %d cases run as nobody, %d skip without root, %d labelled needs-root" %
          (total, len(needs_root), len(labelled)))
    return status


if __name__ == "__main__":
    sys.exit(main())
