#!/usr/bin/env bash
# Counts instructions instead of time: runs the benchmark program of a build
# twice under callgrind, each benchmark with a fixed number of iterations
# (its weight once, then twice), and prints for every pair of benchmarks
#   ratio NAME_ir VALUE
# where each side's figure is its marginal instructions per iteration, the
# difference of its two counts over the difference of its iterations (so
# the set-up and the program's start cancel out), divided by the pair's
# scale as for the timed ratios. The counts do not depend on the machine's
# load. For the socket benchmarks the figure is the reading child's (the
# writer's work is the same on both sides); the kernel's work is not
# counted.
#
#   scripts/bench-ir.sh [BUILD_DIR [FILTER]]
#     BUILD_DIR  a bench build (default build/bench; build/platform-bench
#                for the platform's libraries)
#     FILTER     a --benchmark_filter regex; pairs with a side left out
#                print "n/a"
#
# The sensor pairs need root (the device runs chrooted) and print "n/a"
# without it. Needs valgrind. About a minute per build on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
filter=${2:-.}
bench=$build/bench/nbfunc-bench
[ -x "$bench" ] || { echo "bench-ir: no $bench (build the bench preset first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "bench-ir: valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/nbfunc-bench-ir-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bench" --nbfunc_ratios >"$work/pairs"
for rounds in 1 2; do
  out=$work/$rounds
  mkdir "$out"
  NBFUNC_BENCH_ITERATIONS=$rounds NBFUNC_BENCH_PROFILES=$out \
    valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out.%p" \
    "$bench" --benchmark_filter="$filter" >"$out/stdout" 2>"$out/stderr" ||
    { echo "bench-ir: the counted run failed:" >&2; tail -20 "$out/stderr" >&2; exit 1; }
done

python3 - "$work" <<'PY'
import glob, os, re, sys

work = sys.argv[1]

def strip(name):
    return re.sub(r"/iterations:\d+", "", name)

def counts(folder):
    """Instructions per dump name, and iterations per benchmark."""
    instructions, iterations, skipped = {}, {}, {}
    for path in glob.glob(os.path.join(folder, "callgrind.out.*")):
        name, total = None, None
        with open(path, errors="replace") as f:
            for line in f:
                m = re.match(r"desc: Trigger: Client Request: (.*)$", line)
                if m:
                    name = strip(m.group(1).strip())
                m = re.match(r"(?:summary|totals): (\d+)", line)
                if m and total is None:
                    total = int(m.group(1))
        if name is not None and total is not None:
            instructions[name] = instructions.get(name, 0) + total
    with open(os.path.join(folder, "stdout")) as f:
        for line in f:
            m = re.match(r"counted (\S+) (\d+)$", line.strip())
            if m:
                iterations[strip(m.group(1))] = int(m.group(2))
            m = re.match(r"skipped (\S+) (.*)$", line.strip())
            if m:
                skipped[strip(m.group(1))] = m.group(2)
    return instructions, iterations, skipped

(i1, n1, s1), (i2, n2, s2) = counts(os.path.join(work, "1")), counts(os.path.join(work, "2"))

def marginal(name):
    if name in s1 or name in s2:
        return None, "skipped: " + s1.get(name, s2.get(name, ""))
    # The reading child's count where there is one.
    key = name + " reader" if name + " reader" in i1 and name + " reader" in i2 else name
    if key not in i1 or key not in i2 or name not in n1 or name not in n2:
        return None, "not run"
    if n2[name] <= n1[name]:
        return None, "no iterations between the runs"
    return (i2[key] - i1[key]) / (n2[name] - n1[name]), ""

with open(os.path.join(work, "pairs")) as f:
    for line in f:
        _, ratio, num, num_scale, den, den_scale, other = line.split()
        a, why_a = marginal(num)
        b, why_b = marginal(den)
        # The largest of the floors, when a pair has several.
        for name in ([] if other == "-" else other.split(",")):
            c, why_c = marginal(name)
            b = max(b, c) if b is not None and c is not None else None
            why_b = why_b or why_c
        if a is None or b is None or b <= 0:
            side = num if a is None else den
            print(f"ratio {ratio}_ir n/a ({side}: {why_a or why_b or 'no count'})")
            continue
        value = (a / float(num_scale)) / (b / float(den_scale))
        print(f"ratio {ratio}_ir {value:.3f}   ({a:.0f} / {b:.0f} instructions per iteration)")
PY
