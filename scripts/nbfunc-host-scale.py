#!/usr/bin/env python3
"""Measures nbfunc-host at field scale: the CPU time and the peak memory of
replays of 10^4, 10^5 and 10^6 events and of dumps with as many ids.

  scripts/nbfunc-host-scale.py [--tool build/default/tools/nbfunc-host]
                               [--sizes 10000,100000,1000000] [--keep DIR]

The inputs are made as a device makes them: 4 displays (the device's own and
three external ones) of 2 stacks each, 40 pids, 2 mixer threads of 6 tracks;
pids move between stacks, stacks are muted and unmuted, the external output
is lost and found, tracks' mute state and outputs are asked. The replay
input is written twice: as events, and as a logcat -v threadtime capture of
the same reports with 20 lines of other apps' output around each. Each run
is one process; its figures come from the kernel, through GNU time
(/usr/bin/time, Debian package time).
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

DISPLAYS = [(0, 0), (1, 1), (2, 1), (3, 2)]  # (id, type)
STACKS = {0: [3, 4], 1: [7, 8], 2: [11, 12], 3: [15, 16]}
PIDS = list(range(800, 840))
TAG = 'AudioPolicyManagerUtil'


def reports(count, rng):
    """The policy's reports (address, devices, output) of count events."""
    out = []
    for d, t in DISPLAYS:
        for s in STACKS[d]:
            out.append(('1>%d:%d:%d' % (d, s, t), 0, -1))
    out.append(('0>0:-1:0:3:%s' % ','.join(map(str, PIDS)), 0, -1))
    where = {p: (0, 3) for p in PIDS}
    while len(out) < count:
        r = rng.random()
        pid = rng.choice(PIDS)
        if r < 0.6:
            d = rng.choice(DISPLAYS)[0]
            s = rng.choice(STACKS[d])
            sd, ss = where[pid]
            out.append(('0>%d:%d:%d:%d:%d' % (sd, ss, d, s, pid), 0x400, 13))
            where[pid] = (d, s)
        elif r < 0.9:
            d = rng.choice(DISPLAYS)[0]
            s = rng.choice(STACKS[d])
            out.append(('2>%d:%d' % (d, s), 0, -1))
        else:
            out.append(None)  # the external output lost and found again
    return out[:count]


def write_inputs(folder, count):
    rng = random.Random(count)
    events = os.path.join(folder, 'events-%d.txt' % count)
    capture = os.path.join(folder, 'capture-%d.txt' % count)
    with open(events, 'w') as e, open(capture, 'w') as c:
        for thread in (1, 2):
            e.write('thread %d\n' % thread)
            for k in range(6):
                e.write('track %d %d 3 13\n' % (thread, PIDS[(thread * 6 + k) % len(PIDS)]))
        c.write('--------- beginning of main\n')
        seconds = 0.0
        n = 0
        for report in reports(count, rng):
            seconds += 0.25
            stamp = '12-31 %02d:%02d:%06.3f' % (int(seconds // 3600) % 24,
                                                int(seconds // 60) % 60, seconds % 60)
            if report is None:
                lines = [(0x400, 0, '', 0x0, 13), (0x400, 1, '', 0x400, 13)]
            else:
                lines = [(17, 1, report[0], report[1], report[2])]
            for device, state, address, devices, output in lines:
                e.write('connect %d %d %s %d %d\n' % (device, state, address or '-', devices, output))
                for k in range(20):
                    c.write('%s  %4d  %4d I Worker  : command %d queued\n' % (stamp, 2301, 2310 + k % 3, k))
                c.write('%s   612   655 D %s: set device connection: %d, %d, %s, %d, %d\n'
                        % (stamp, TAG, device, state, address, devices, output))
                n += 1
            if rng.random() < 0.3:
                e.write('mute %d\n' % rng.choice(PIDS))
    return events, capture


def write_dumps(folder, ids):
    path = os.path.join(folder, 'dumps-%d.txt' % ids)
    with open(path, 'w') as f:
        for side, header in (('policy', 'Smart Audio Info:'), ('mixer', 'Smart Info:')):
            f.write(header + '\n')
            per = ids // 8
            k = 0
            for d, t in DISPLAYS:
                f.write('display - %d type - %d\n' % (d, t) if side == 'policy' else 'display -  %d \n' % d)
                for s in STACKS[d]:
                    f.write(' stack %d muted: 0\n' % s)
                    for i in range(per):
                        pid = 10000 + k * per + i
                        if side == 'mixer' and i == 0:
                            pid += 1  # one difference per stack
                        f.write('    %d - %d \n' % (i, pid))
                    k += 1
    return path


def measure(argv):
    """Runs argv to its end under GNU time, started from that small process
    so that the peak memory is the tool's own: exit status, CPU seconds,
    wall seconds, peak MB."""
    with tempfile.NamedTemporaryFile('r', suffix='.time') as figures:
        with open(os.devnull, 'w') as sink:
            status = subprocess.call(['/usr/bin/time', '-q', '-o', figures.name, '-f',
                                      '%x %U %S %e %M'] + argv, stdout=sink, stderr=sink)
        fields = figures.read().split()
    if len(fields) != 5:
        return status, float('nan'), float('nan'), float('nan')
    code, user, system, wall, peak = fields
    return int(code), float(user) + float(system), float(wall), int(peak) / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--tool', default='build/default/tools/nbfunc-host')
    parser.add_argument('--sizes', default='10000,100000,1000000')
    parser.add_argument('--html-up-to', type=int, default=100000)
    parser.add_argument('--keep', help='keep the inputs in this folder')
    args = parser.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix='nbfunc-host-scale-')
    os.makedirs(folder, exist_ok=True)
    print('%-34s %10s %10s %10s %8s' % ('run', 'input MB', 'CPU s', 'wall s', 'peak MB'))
    for size in [int(s) for s in args.sizes.split(',')]:
        events, capture = write_inputs(folder, size)
        dumps = write_dumps(folder, size)
        runs = [('audio events %d' % size, [args.tool, 'audio', '--quiet-log', events], events),
                ('audio capture %d' % size, [args.tool, 'audio', '--quiet-log', capture], capture),
                ('audio capture --json %d' % size,
                 [args.tool, 'audio', '--quiet-log', '--json', capture], capture)]
        if size <= args.html_up_to:
            runs.append(('audio capture --html %d' % size,
                         [args.tool, 'audio', '--quiet-log', '--html',
                          os.path.join(folder, 'page-%d.html' % size), capture], capture))
        runs.append(('dumps %d ids' % size, [args.tool, 'dumps', dumps], dumps))
        for name, argv, source in runs:
            status, cpu, wall, peak = measure(argv)
            note = '' if status in (0, 1) else '  (exit %d)' % status
            print('%-34s %10.1f %10.2f %10.2f %8.1f%s' % (name, os.path.getsize(source) / 1e6,
                                                          cpu, wall, peak, note))
            sys.stdout.flush()
    if not args.keep:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)


if __name__ == '__main__':
    main()
