#!/usr/bin/env python3
"""Mutation run: how many plausible bugs the test suite notices.

Applies the changes listed in mutants.txt (beside this script) one at a
time to a scratch copy of a commit, rebuilds incrementally, runs the tests
of the mutant's subsystem and the nbfunc-host transcript tests, reverts the
change, and prints for each one

    killed NAME (by TEST)      a test failed (the first one ctest names)
    SURVIVED NAME              every selected test passed
    STALE NAME (...)           the text to find does not occur exactly once
    BROKEN NAME (...)          the changed tree does not build

then a summary per subsystem. It takes long (a rebuild per mutant), so no
CI job runs it. The exit status is 0 whatever survives, unless
--fail-on-survivors is given; 2 for bad arguments, a bad list or a scratch
build that does not build or pass its tests unchanged.

The scratch copy is `git archive` of the commit (HEAD by default), so
uncommitted changes are not part of the run; it works the same on a fresh
clone. Each preset a mutant asks for (default, or e.g. tsan for a dropped
lock) is configured once in the copy and rebuilt incrementally after each
change; ccache is not needed. Before the first mutant, each preset's test
selection runs once unchanged: a test that fails there (a flaky one, one
this machine cannot run) is left out of every mutant's run, and said so.

Examples:
    scripts/mutation/run.py                      # every mutant, HEAD
    scripts/mutation/run.py -j 4 -m 'sensor-*'   # the sensor mutants, 4 jobs
    scripts/mutation/run.py -m policy -m mixer   # by subsystem name
    scripts/mutation/run.py --check              # stale entries only, no build
    scripts/mutation/run.py --list
"""

import argparse
import fnmatch
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_LIST = os.path.join(HERE, "mutants.txt")

# The CTest selection (a -R regular expression) of each subsystem's own
# tests. Test names are <executable>/<Suite>.<Case>; the internal test
# programs of the mixer and the sensor test pieces of those subsystems, and
# the id moves and message reading used by both audio services are tested
# in the mixer's internal program. "lowlevel" (internal/: the owned
# descriptor, the EINTR retry, the full write) is used by every subsystem.
SUBSYSTEM_TESTS = {
    "common": r"^(common|mixer_internal)/|^mixer/SmartIDTest\.",
    "policy": r"^policy/",
    "mixer": r"^(mixer|mixer_internal)/",
    "dualinstance": r"^dualinstance/",
    "sensor": r"^(sensor|sensor_internal)/",
    "input": r"^input/",
    "lowlevel": r"^(common|policy|mixer|mixer_internal|dualinstance|sensor|sensor_internal|input"
                r"|platform|internal)/",
}
# The nbfunc-host transcripts and JSON tests, run for every mutant (the
# browser tests are left out: they need Chromium and take seconds each).
TOOL_TESTS = r"^nbfunc_host_|^host_json/"
PRESETS = ("default", "clang", "asan", "tsan", "platform", "platform-clang")
NAME_PATTERN = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*$")


class ListError(Exception):
    pass


class Edit:
    def __init__(self, path, find, replace):
        self.path = path
        self.find = find
        self.replace = replace


class Mutant:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.subsystem = None
        self.why = ""
        self.preset = "default"
        self.tests = None
        self.edits = []

    def selection(self):
        """The alternatives of the ctest -R expression of this mutant."""
        own = self.tests if self.tests else SUBSYSTEM_TESTS[self.subsystem]
        return alternatives(own) + alternatives(TOOL_TESTS)


def alternatives(expression):
    """The top-level alternatives of a regular expression ("a|(b|c)" gives
    "a" and "(b|c)"). CTest's expressions allow only a few groups, so
    selections are joined as plain alternatives, not wrapped in more."""
    parts = []
    depth = 0
    start = 0
    escaped = False
    for at, c in enumerate(expression):
        if escaped:
            escaped = False
        elif c == "\\":
            escaped = True
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "|" and depth == 0:
            parts.append(expression[start:at])
            start = at + 1
    parts.append(expression[start:])
    return parts


def join(parts):
    """One expression of the alternatives, each once, in their first order."""
    return "|".join(dict.fromkeys(parts))


def parse_list(path):
    """Reads the mutant list; see the head of mutants.txt for its format."""
    try:
        with open(path, encoding="utf-8") as stream:
            lines = stream.read().split("\n")
    except OSError as error:
        raise ListError(f"{path}: {error.strerror}")
    mutants = []
    names = set()
    current = None
    pending_file = None
    pending_find = None
    i = 0

    def fail(number, message):
        raise ListError(f"{path}:{number}: {message}")

    def finish(mutant, number):
        if mutant is None:
            return
        if pending_find is not None:
            fail(number, f"mutant {mutant.name}: find without replace")
        if mutant.subsystem is None:
            fail(mutant.line, f"mutant {mutant.name}: no subsystem")
        if not mutant.edits:
            fail(mutant.line, f"mutant {mutant.name}: no find and replace")
        mutants.append(mutant)

    while i < len(lines):
        number = i + 1
        raw = lines[i]
        i += 1
        stripped = raw.strip()
        if not stripped or stripped.startswith("#"):
            continue
        if stripped.startswith("[") and stripped.endswith("]"):
            finish(current, number)
            name = stripped[1:-1].strip()
            if not NAME_PATTERN.match(name):
                fail(number, f"bad mutant name {name!r}")
            if name in names:
                fail(number, f"mutant {name} listed twice")
            names.add(name)
            current = Mutant(name, number)
            pending_file = None
            pending_find = None
            continue
        if current is None:
            fail(number, "a field before the first [name]")
        key, colon, value = raw.partition(":")
        key = key.strip()
        if not colon:
            fail(number, f"expected 'key: value', got {raw!r}")
        # The value is what follows ": " exactly; with nothing after the
        # colon, a block of lines starting with "|" follows.
        value = value[1:] if value.startswith(" ") else value
        if key in ("find", "replace") and value == "":
            block = []
            while i < len(lines) and lines[i].startswith("|"):
                text = lines[i][1:]
                block.append(text[1:] if text.startswith(" ") else text)
                i += 1
            value = "\n".join(block)
        if key == "subsystem":
            if value.strip() not in SUBSYSTEM_TESTS:
                fail(number, f"unknown subsystem {value.strip()!r} (one of "
                     + ", ".join(sorted(SUBSYSTEM_TESTS)) + ")")
            current.subsystem = value.strip()
        elif key == "why":
            current.why = value.strip()
        elif key == "preset":
            if value.strip() not in PRESETS:
                fail(number, f"unknown preset {value.strip()!r}")
            current.preset = value.strip()
        elif key == "tests":
            try:
                re.compile(value.strip())
            except re.error as error:
                fail(number, f"bad tests expression: {error}")
            current.tests = value.strip()
        elif key == "file":
            file = value.strip()
            if file.startswith("/") or ".." in file.split("/"):
                fail(number, f"file {file!r} must be a path inside the tree")
            if pending_find is not None:
                fail(number, "file before the replace of the previous find")
            pending_file = file
        elif key == "find":
            if pending_file is None:
                fail(number, "find before any file")
            if pending_find is not None:
                fail(number, "two finds without a replace")
            if value == "":
                fail(number, "empty find text")
            pending_find = value
        elif key == "replace":
            if pending_find is None:
                fail(number, "replace without a find")
            if value == pending_find:
                fail(number, "the replacement is the text itself")
            current.edits.append(Edit(pending_file, pending_find, value))
            pending_find = None
        else:
            fail(number, f"unknown field {key!r}")
    finish(current, len(lines))
    return mutants


def run(command, cwd, log, timeout=None):
    """Runs command with its output appended to log; returns (status, output
    text) or (None, text) when it ran past timeout (its whole process group
    is then killed)."""
    with open(log, "a", encoding="utf-8", errors="replace") as out:
        out.write("$ " + " ".join(command) + "\n")
        out.flush()
        process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        try:
            data, _ = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            data, _ = process.communicate()
            text = data.decode("utf-8", "replace")
            out.write(text + "\n(timed out)\n")
            return None, text
        text = data.decode("utf-8", "replace")
        out.write(text)
        return process.returncode, text


def failed_tests(ctest_output):
    """The names in ctest's closing 'The following tests FAILED:' list."""
    names = []
    listing = False
    for line in ctest_output.splitlines():
        if line.startswith("The following tests FAILED:"):
            listing = True
            continue
        if listing:
            match = re.match(r"^\s*\d+ - (.+?) \((.*)\)\s*$", line)
            if match:
                names.append((match.group(1), match.group(2)))
            elif line.strip():
                listing = False
    return names


def git(source, *args, **kwargs):
    return subprocess.run(["git", "-C", source, *args], check=True,
                          stdout=subprocess.PIPE, **kwargs).stdout


def apply_edits(root, mutant, read):
    """Applies the mutant's edits in order; returns ({path: original}, None)
    or (None, reason) when one find text does not occur exactly once. read
    gives a file's text (the scratch copy, or the commit for --check)."""
    texts = {}
    originals = {}
    for edit in mutant.edits:
        if edit.path not in texts:
            try:
                texts[edit.path] = read(edit.path)
            except (OSError, subprocess.CalledProcessError):
                return None, f"{edit.path}: no such file"
            originals[edit.path] = texts[edit.path]
        count = texts[edit.path].count(edit.find)
        if count != 1:
            first = edit.find.split("\n")[0].strip()
            return None, f"{edit.path}: {first!r} occurs {count} times"
        texts[edit.path] = texts[edit.path].replace(edit.find, edit.replace)
    if root is not None:
        for path, text in texts.items():
            write_text(os.path.join(root, path), text)
    return originals, None


def read_text(path):
    with open(path, encoding="utf-8", newline="") as stream:
        return stream.read()


def write_text(path, text):
    # Written anew, so its time is later than every object built from it
    # and the next build takes it up again (also when it is put back).
    with open(path, "w", encoding="utf-8", newline="") as stream:
        stream.write(text)


class Scratch:
    """The scratch copy and its builds, one per preset, made when first
    needed."""

    def __init__(self, root, jobs, build_timeout, test_timeout, logs):
        self.root = root
        self.jobs = jobs
        self.build_timeout = build_timeout
        self.test_timeout = test_timeout
        self.logs = logs
        self.ready = {}  # preset -> -E expression of the tests left out ("" for none)

    def build_dir(self, preset):
        return os.path.join(self.root, "build", preset)

    def log(self, name):
        return os.path.join(self.logs, name + ".log")

    def build(self, preset, log):
        status, _ = run(["cmake", "--build", self.build_dir(preset), "-j", str(self.jobs)],
                        self.root, log, self.build_timeout)
        return status == 0

    def ctest(self, preset, selection, excluded, log, stop_on_failure):
        command = ["ctest", "--test-dir", self.build_dir(preset), "-j", str(self.jobs),
                   "-R", selection, "--no-tests=error"]
        if excluded:
            command += ["-E", excluded]
        if stop_on_failure:
            command.append("--stop-on-failure")
        return run(command, self.root, log, self.test_timeout)

    def prepare(self, preset, selections):
        """Configures and builds preset and runs the union of selections
        unchanged; returns the -E expression of the tests that fail there."""
        if preset in self.ready:
            return self.ready[preset]
        log = self.log("setup-" + preset)
        say(f"# configuring and building the {preset} preset (log: {log})")
        status, _ = run(["cmake", "--preset", preset], self.root, log)
        if status != 0 or not self.build(preset, log):
            raise SetupError(f"the unchanged tree does not build with the {preset} preset; "
                             f"see {log}")
        union = join(part for selection in selections for part in selection)
        say(f"# running the selected tests of the unchanged tree ({preset})")
        status, output = self.ctest(preset, union, "", log, False)
        if status is None:
            raise SetupError(f"the unchanged tree's tests ran past {self.test_timeout} s; "
                             f"see {log}")
        failing = [name for name, _ in failed_tests(output)]
        if status != 0 and not failing:
            raise SetupError(f"ctest failed on the unchanged tree; see {log}")
        for name in failing:
            say(f"# left out (fails unchanged): {name}")
        excluded = "|".join("^" + re.escape(name) + "$" for name in failing)
        self.ready[preset] = excluded
        return excluded


class SetupError(Exception):
    pass


def say(text):
    print(text, flush=True)


def select(mutants, patterns):
    if not patterns:
        return mutants
    return [m for m in mutants
            if any(fnmatch.fnmatchcase(m.name, p) or fnmatch.fnmatchcase(m.subsystem, p)
                   for p in patterns)]


def check_only(source, revision, mutants):
    """Reports the stale entries against the commit itself, without a copy."""
    stale = 0
    for mutant in mutants:
        _, reason = apply_edits(
            None, mutant,
            lambda path: git(source, "show", f"{revision}:{path}",
                             stderr=subprocess.DEVNULL).decode("utf-8"))
        if reason is not None:
            stale += 1
            say(f"STALE {mutant.name} ({reason})")
    say(f"summary: {len(mutants)} mutants checked, {stale} stale")
    return 1 if stale else 0


def run_mutants(scratch, mutants):
    results = []  # (mutant, outcome, detail)
    for preset in sorted({m.preset for m in mutants}):
        selections = [m.selection() for m in mutants if m.preset == preset]
        scratch.prepare(preset, selections)

    for index, mutant in enumerate(mutants, 1):
        log = scratch.log(f"{index:03d}-{mutant.name}")
        started = time.monotonic()
        originals, reason = apply_edits(scratch.root, mutant,
                                        lambda p: read_text(os.path.join(scratch.root, p)))
        if originals is None:
            results.append((mutant, "stale", reason))
            say(f"STALE {mutant.name} ({reason})")
            continue
        try:
            if not scratch.build(mutant.preset, log):
                results.append((mutant, "broken", f"does not build; log: {log}"))
                say(f"BROKEN {mutant.name} (does not build; log: {log})")
                continue
            status, output = scratch.ctest(mutant.preset, join(mutant.selection()),
                                           scratch.ready[mutant.preset], log, True)
        finally:
            for path, text in originals.items():
                write_text(os.path.join(scratch.root, path), text)
        seconds = time.monotonic() - started
        if status is None:
            detail = f"timeout after {scratch.test_timeout} s"
            results.append((mutant, "killed", detail))
            say(f"killed {mutant.name} (by {detail})")
        elif status == 0:
            results.append((mutant, "survived", mutant.why))
            say(f"SURVIVED {mutant.name}" + (f": {mutant.why}" if mutant.why else ""))
        else:
            failing = failed_tests(output)
            if failing:
                name, how = failing[0]
                more = f" and {len(failing) - 1} more" if len(failing) > 1 else ""
                detail = f"{name}{'' if how == 'Failed' else ', ' + how}{more}"
                results.append((mutant, "killed", detail))
                say(f"killed {mutant.name} (by {detail}) [{seconds:.0f} s]")
            else:
                results.append((mutant, "error", f"ctest failed without a failed test; log: {log}"))
                say(f"ERROR {mutant.name} (ctest failed without naming a test; log: {log})")
    return results


def summarize(results, seconds):
    counts = {}
    for mutant, outcome, _ in results:
        entry = counts.setdefault(mutant.subsystem, {})
        entry[outcome] = entry.get(outcome, 0) + 1
    say("")
    for subsystem in sorted(counts):
        entry = counts[subsystem]
        tried = entry.get("killed", 0) + entry.get("survived", 0)
        extra = ", ".join(f"{entry[k]} {k}" for k in ("stale", "broken", "error") if k in entry)
        say(f"{subsystem}: {entry.get('killed', 0)} of {tried} killed"
            + (f" ({extra})" if extra else ""))
    total = {}
    for _, outcome, _ in results:
        total[outcome] = total.get(outcome, 0) + 1
    parts = ", ".join(f"{total.get(k, 0)} {k}" for k in ("killed", "survived", "stale", "broken",
                                                          "error"))
    say(f"summary: {len(results)} mutants: {parts} ({seconds / 60:.1f} min)")
    survivors = [m.name for m, outcome, _ in results if outcome == "survived"]
    if survivors:
        say("survived: " + " ".join(survivors))
    return total


def main():
    parser = argparse.ArgumentParser(
        description="Applies the listed mutants one at a time to a scratch copy, rebuilds, runs "
        "the subsystem's tests and prints which ones survive.")
    parser.add_argument("-m", "--match", action="append", default=[], metavar="PATTERN",
                        help="run only mutants whose name or subsystem matches this shell "
                        "pattern (repeatable)")
    parser.add_argument("-j", "--jobs", type=int,
                        default=int(os.environ.get("NBFUNC_JOBS", "0")) or os.cpu_count() or 1,
                        help="parallel jobs of the builds and test runs (default: NBFUNC_JOBS "
                        "or every CPU)")
    parser.add_argument("--list-file", default=DEFAULT_LIST, metavar="FILE",
                        help="the mutant list (default: mutants.txt beside this script)")
    parser.add_argument("--revision", default="HEAD", help="the commit to copy (default: HEAD)")
    parser.add_argument("--timeout", type=int, default=600, metavar="SECONDS",
                        help="limit of one mutant's test run (default: 600)")
    parser.add_argument("--build-timeout", type=int, default=1800, metavar="SECONDS",
                        help="limit of one build (default: 1800)")
    parser.add_argument("--preset", choices=PRESETS,
                        help="build every mutant with this preset instead of its own")
    parser.add_argument("--workdir", metavar="DIR",
                        help="make the scratch copy here (a new folder) and keep it")
    parser.add_argument("--keep", action="store_true", help="keep the scratch copy")
    parser.add_argument("--fail-on-survivors", action="store_true",
                        help="exit with status 1 when a mutant survives or an entry is stale, "
                        "broken or in error")
    parser.add_argument("--check", action="store_true",
                        help="only report stale entries, against the commit, without building")
    parser.add_argument("--list", action="store_true", help="list the mutants and exit")
    args = parser.parse_args()
    if args.jobs < 1:
        parser.error("-j needs at least 1")

    try:
        mutants = parse_list(args.list_file)
    except ListError as error:
        print(f"error: {error}", file=sys.stderr)
        return 2
    mutants = select(mutants, args.match)
    if not mutants:
        print("error: no mutant matches", file=sys.stderr)
        return 2
    if args.preset:
        for mutant in mutants:
            mutant.preset = args.preset

    if args.list:
        for mutant in mutants:
            files = ", ".join(sorted({e.path for e in mutant.edits}))
            say(f"{mutant.name}\t{mutant.subsystem}\t{mutant.preset}\t{files}\t{mutant.why}")
        return 0

    try:
        source = git(HERE, "rev-parse", "--show-toplevel").decode().strip()
        commit = git(source, "rev-parse", "--verify", args.revision + "^{commit}").decode().strip()
    except subprocess.CalledProcessError:
        print(f"error: {args.revision} is not a commit of the tree holding {HERE}",
              file=sys.stderr)
        return 2
    if args.check:
        return check_only(source, commit, mutants)

    if args.workdir:
        root = os.path.abspath(args.workdir)
        try:
            os.makedirs(root)
        except FileExistsError:
            print(f"error: {root} exists; give a new folder", file=sys.stderr)
            return 2
        keep = True
    else:
        root = tempfile.mkdtemp(prefix="nbfunc-mutation-")
        keep = args.keep
    logs = os.path.join(root, "mutation-logs")
    started = time.monotonic()
    status = 0
    try:
        archive = subprocess.Popen(["git", "-C", source, "archive", "--format=tar", commit],
                                   stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", root], stdin=archive.stdout, check=True)
        archive.stdout.close()
        if archive.wait() != 0:
            raise SetupError("git archive failed")
        os.makedirs(logs)
        say(f"# {len(mutants)} mutants of {commit[:12]} in {root}, {args.jobs} jobs")
        scratch = Scratch(root, args.jobs, args.build_timeout, args.timeout, logs)
        results = run_mutants(scratch, mutants)
        total = summarize(results, time.monotonic() - started)
        if args.fail_on_survivors and any(total.get(k) for k in ("survived", "stale", "broken",
                                                                   "error")):
            status = 1
    except SetupError as error:
        print(f"error: {error}", file=sys.stderr)
        keep = True
        status = 2
    except KeyboardInterrupt:
        print("interrupted", file=sys.stderr)
        status = 130
    finally:
        if keep:
            say(f"# the scratch copy stays in {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
