#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are the examples in examples/ (the typical event, the device log,
the touch trace, the clone profile, the sensor feed and rotation files)
turned into each target's binary input layout, plus a few edge cases per
target. The layouts are described at the top of each fuzz/*Fuzzer.cpp; all
integers are little-endian and texts end with a zero byte.

    python3 fuzz/make_seeds.py          # rewrites the seeds in place

Only the standard library is used. The parameters and tokenizer seeds are
plain texts kept by hand and are left alone.
"""

import math
import os
import re
import shlex
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "examples")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def u8(v):
    return struct.pack("<B", v & 0xFF)


def i8(v):
    return struct.pack("<b", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i32(v):
    return struct.pack("<i", v)


def i64(v):
    return struct.pack("<q", v)


def f32(v):
    return struct.pack("<f", v)


def text(s):
    return s.encode("latin-1") + b"\0"


def number(s):
    return int(s, 0)


def example(name):
    path = os.path.join(EXAMPLES, name)
    if not os.path.exists(path):
        print(f"make_seeds: {path} is missing; its seeds are skipped", file=sys.stderr)
        return None
    with open(path, encoding="latin-1") as f:
        return f.read()


def lines_of(content):
    for line in content.splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            yield line


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def clear(target):
    folder = os.path.join(CORPUS, target)
    if os.path.isdir(folder):
        for entry in os.listdir(folder):
            os.remove(os.path.join(folder, entry))


# --- policy -----------------------------------------------------------------

def policy_report(device, state, devices, output, address):
    if address is None:
        return u8(2) + u32(device) + u8(state) + u32(devices) + i32(output)
    return u8(0) + u32(device) + u8(state) + u32(devices) + i32(output) + text(address)


def policy_command(state, address, devices=0, output=-1):
    return u8(1) + u8(state) + u32(devices) + i32(output) + text(address)


POLICY_DUMP = u8(3)


def policy_allowed(devices):
    return u8(4) + u32(devices)


def policy_property(local, remote=""):
    return u8(6) + text(local) + text(remote)


def policy_from_typical_event(content):
    """The policy's share of the typical event: its commands, reports and dumps."""
    data = b""
    for line in lines_of(content):
        words = shlex.split(line)
        if words[0] == "command":
            state, address = number(words[1]), words[2]
            devices = number(words[3]) if len(words) > 3 else 0
            output = number(words[4]) if len(words) > 4 else -1
            data += policy_command(state, address, devices, output)
        elif words[0] == "connect":
            device, state = number(words[1]), number(words[2])
            address = None if words[3] == "-" else words[3]
            data += policy_report(device, state, number(words[4]), number(words[5]), address)
        elif words[0] == "dump":
            data += POLICY_DUMP + policy_allowed(0) + policy_allowed(0x8000)
    return data


def policy_from_device_log(content):
    """Every "set device connection" line of a device log, replayed."""
    data = b""
    pattern = re.compile(r"set device connection: (-?\d+), (-?\d+), (.*), (-?\d+), (-?\d+)$")
    for line in content.splitlines():
        m = pattern.search(line)
        if m:
            device, state, address, devices, output = m.groups()
            data += policy_report(int(device), int(state), int(devices), int(output), address)
    return data + POLICY_DUMP


def policy_seeds():
    clear("policy")
    content = example("typical-event.txt")
    if content:
        write("policy", "typical-event", policy_from_typical_event(content))
    content = example("device-log.txt")
    if content:
        write("policy", "device-log", policy_from_device_log(content))
    # Edge cases of the commands, one seed each.
    write("policy", "create-twice", policy_command(1, "1>2:7:1") * 2 + POLICY_DUMP)
    write("policy", "create-remote-submix", policy_command(1, "1>2:7:0", 0x8000) + POLICY_DUMP)
    write("policy", "remove",
          policy_command(1, "1>2:7:1") + policy_command(0, "1>2:7:1") + policy_command(0, "1>2:-1:0")
          + policy_command(0, "1>-1:0:0") + policy_command(0, "1>9:1:0") + POLICY_DUMP)
    write("policy", "mute",
          policy_command(1, "1>2:7:1") + policy_command(1, "2>2:7") + POLICY_DUMP
          + policy_command(0, "2>2:7") + policy_command(1, "2>9:9"))
    write("policy", "odd-commands",
          policy_command(1, "5>1:2") + policy_command(1, ">>1>2:7:1>9") + policy_command(1, "")
          + policy_command(1, ">") + policy_command(1, "1>2") + policy_command(1, "2>2")
          + policy_report(17, 1, 0, -1, None) + POLICY_DUMP)
    move = (policy_command(1, "1>0:3:0") + policy_command(1, "1>1:7:1")
            + policy_command(1, "0>0:-1:0:3:812,815"))
    write("policy", "display-change",
          move + policy_command(1, "0>0:3:1:7:812", 0x400, 13) + policy_command(1, "0>0:3:1:7:812")
          + policy_command(1, "0>0:3:1:7:-1") + policy_command(1, "0>0:3:1:7:0", 0x8000, 13)
          + policy_command(1, "0>0:3:1:9:812") + policy_command(1, "0>0:3:1:3:812")
          + policy_command(1, "0>0:-1:1:-1:812") + policy_command(1, "0>-1:3:1:7:812")
          + policy_command(1, "0>5:3:1:7:812") + policy_command(1, "0>0:3::1:7:812,812")
          + policy_command(0, "0>0:3:1:7:815") + POLICY_DUMP)
    write("policy", "output-lost",
          move + policy_command(1, "1>2:9:2") + policy_report(0x400, 0, 0, 3, "")
          + policy_report(0x8000, 0, 0, -1, None) + policy_report(0x400, 1, 0, 3, "")
          + policy_report(2, 0, 0, 3, "") + POLICY_DUMP)
    write("policy", "external-allowed",
          policy_allowed(0x400) + policy_allowed(0x8000) + policy_command(1, "1>0:3:0") + policy_allowed(0x8000)
          + policy_command(1, "1>2:7:1") + policy_allowed(0) + policy_property("1") + policy_allowed(0)
          + policy_property("0x1") + policy_allowed(0) + policy_command(1, "1>-1:4:2") + POLICY_DUMP)
    write("policy", "queries",
          u8(5) + i8(3) + u32(1) + u32(2) + u32(3) + u8(0) + i32(812) + i32(13)
          + u8(7) + u32(0x80000000 | (812 << 15)) + u32(0) + u8(7) + u32(5) + u32(7))


# --- mixer ------------------------------------------------------------------

CREATE_0_3 = "smartaudio=1;smartcreatescreen=3;smartdisplay=0"
CREATE_1_7 = "smartaudio=1;smartcreatescreen=7;smartdisplay=1"
MOVE_IN = "smartaudio=1;smartdst=3;smartdstdisplay=0;smartpids=812,815;smartsrc=-1;smartsrcdisplay=0"
MOVE_OUT = ("smartaudio=1;smartdst=7;smartdstdisplay=1;smartoutput=13;smartpids=812;smartsrc=3;"
            "smartsrcdisplay=0;smartstream=11")
MUTE_1_7 = "smartaudio=1;smartdisplay=1;smartmute=1;smartmutescreen=7"
LOST = "smartaudio=1;smartoutput=13"


def mixer_set(s):
    return u8(0) + text(s)


def mixer_prepare(thread, s):
    return u8(1) + i8(thread) + text(s)


def mixer_track(thread, pid, stream, output):
    return u8(4) + i8(thread) + u32(pid) + i32(stream) + i32(output)


def mixer_thread_round(thread, s, tracks):
    """One playback thread applying a string, as the mixer host does it."""
    data = mixer_prepare(thread, s) + u8(3) + i8(thread)
    for pid, stream, output in tracks:
        data += mixer_track(thread, pid, stream, output)
    return data + u8(5) + i8(thread) + u8(6) + i8(thread) + mixer_set(s)


def mixer_mute(pid):
    return u8(7) + u32(pid)


MIXER_DUMP = u8(8) + u32(812)


def mixer_seeds():
    clear("mixer")
    tracks = []
    content = example("typical-event.txt")
    if content:
        for line in lines_of(content):
            words = shlex.split(line)
            if words[0] == "track":
                tracks.append((int(words[2]), int(words[3]), int(words[4])))
    if not tracks:
        tracks = [(812, 3, 13), (815, 3, 13), (900, 1, 13)]
    data = b""
    for message in (CREATE_0_3, CREATE_1_7, MOVE_IN, MOVE_OUT):
        data += mixer_thread_round(1, message, tracks)
    data += MIXER_DUMP + mixer_set(MUTE_1_7) + mixer_mute(812) + mixer_mute(815)
    data += mixer_thread_round(1, LOST, tracks) + MIXER_DUMP
    write("mixer", "typical-event", data)

    write("mixer", "registry",
          mixer_set("smartaudio=1;smartcreatescreen=3;smartdisplay=2") + mixer_set("smartcreatescreen=-1;smartdisplay=4")
          + mixer_set("smartcreatescreen=5") + mixer_set("smartcreatescreen=5;smartdisplay=-1")
          + mixer_set("smartcreatescreen=3;smartdisplay=2;smartmute=1;smartmutescreen=3")
          + mixer_set("smartdisplay=2;smartmute=abc;smartmutescreen=3") + MIXER_DUMP
          + mixer_set("smartdisplay=2;smartremovescreen=-1") + mixer_set("smartremovescreen=5")
          + mixer_set("smartdisplay=-1;smartremovescreen=0") + MIXER_DUMP)
    write("mixer", "moves",
          mixer_set("smartcreatescreen=1;smartdisplay=1") + mixer_set("smartcreatescreen=2;smartdisplay=1")
          + mixer_set("smartdst=1;smartdstdisplay=1;smartpids=5,6;smartsrc=2;smartsrcdisplay=1")
          + mixer_set("smartdst=2;smartdstdisplay=1;smartpids=5,5,0,-3,7;smartsrc=1;smartsrcdisplay=1")
          + mixer_set("smartdst=2;smartdstdisplay=1;smartpids=;smartsrc=1;smartsrcdisplay=1") + MIXER_DUMP
          + mixer_set("smartdst=2;smartdstdisplay=1;smartpids=-1;smartsrc=1;smartsrcdisplay=1")
          + mixer_set("smartdst=-1;smartdstdisplay=1;smartpids=-1;smartsrc=-1;smartsrcdisplay=1") + MIXER_DUMP)
    write("mixer", "threads",
          mixer_prepare(3, "smartaudio=1;smartpids=7,9") + mixer_track(3, 9, 0, 0) + mixer_track(3, 8, 3, 0)
          + mixer_prepare(3, "smartaudio=1;smartpids=-1;smartstream=11") + mixer_track(3, 0xFFFFFFFF, 2, 0)
          + mixer_prepare(-4, LOST) + mixer_track(-4, 1, 1, 13) + mixer_prepare(-4, "smartaudio=0;smartmute=0")
          + mixer_prepare(127, "smartaudio=1;smartmute=0") + u8(5) + i8(127)
          + mixer_set("smartdisplay=-1;smartremovescreen=0") + u8(3) + i8(3) + u8(6) + i8(3) + u8(6) + i8(3)
          + u8(9) + u32(0x1234) + u32(0xABCD) + u32(812))


# --- clone profile ----------------------------------------------------------

def profile_seeds():
    clear("profile")
    content = example("nimbara_clone")
    if content is not None:
        write("profile", "nimbara_clone", content.encode("latin-1"))
    write("profile", "words",
          b"package-name alpha.notes\n\talpha.notes DCIM   Pictures old\r\n- x\n---\n  \nbeta.reader\n"
          b"a//b c\nalpha.notes Music // later\npackage-name com.alpha.notes\ncom.alpha.notes ../x\n"
          b"package-name .\n. DCIM\n")
    write("profile", "long-line", b"package-name " + b"p" * 300 + b"\nk " + b"v" * 127 + b"\nk " + b"v" * 126 + b"\n")
    write("profile", "no-newline", b"package-name z\nz Movies")
    write("profile", "many-items", b"a b\n" * 1030)


# --- instance paths and ids ------------------------------------------------

def instancepath(mode, uid, other, instance, kind, path):
    return i32(mode) + i32(uid) + i32(other) + i32(instance) + i32(kind) + text(path)


def instancepath_seeds():
    clear("instancepath")
    cases = [
        (0, 102, 104, 1, 2, "/data/data/alpha.notes"),
        (1, 12, 13, -1, 4, "/data/data/alpha.notes/files"),
        (1, 0, -12, 0, 0, "abc/"),
        (1, 214748364, -214748364, 5, 3, "alpha.notes"),
        (2, 2147483647, -2147483648, -3, 1, "/data/data/alpha.notes/lib"),
        (2, 11, 14, 7, 2, "/lib"),
        (3, 10, 104, 0, 4, ".1"),
        (0, 0, 0, 0, 0, ""),
    ]
    for index, case in enumerate(cases):
        write("instancepath", f"case-{index}", instancepath(*case))


# --- sensor -----------------------------------------------------------------

def sensor_record(kind, sensor, values):
    values = (list(values) + [0.0] * 16)[:16]
    return (i32(104) + i32(sensor) + i32(kind) + i32(0) + i64(0)
            + b"".join(f32(v) for v in values) + u32(0) + u32(0) * 3)


def sensor_activate(kind, handle, enabled=1, ident=0):
    return u8(0) + i32(ident) + i32(handle) + u8(kind) + i8(enabled)


def sensor_delay(kind, period_ns):
    return u8(1) + u8(kind) + i64(period_ns)


def sensor_chunk(data):
    out = b""
    while data:
        piece, data = data[:255], data[255:]
        out += u8(2) + u8(len(piece)) + piece
    return out


def sensor_poll(sensor_out=0):
    return u8(3) + i32(sensor_out)


def sensor_rows(content):
    rows = []
    for line in lines_of(content):
        fields = [f.strip() for f in line.split(",")]
        rows.append((int(fields[0], 0), int(fields[1], 0), [float(v) for v in fields[2:]]))
    return rows


def sensor_seeds():
    clear("sensor")
    content = example("sensor-feed.csv")
    rows = sensor_rows(content) if content else [(1, 1, [0.0, 0.0, 9.81]), (5, 2, [310.0])]
    stream = b"".join(sensor_record(k, s, v) for k, s, v in rows)
    types = sorted({k for k, _, _ in rows})
    setup = b"".join(sensor_activate(k, 100 + k) + sensor_delay(k, 0) for k in types)
    # Each record as its own chunk, with a poll per record.
    write("sensor", "feed-records", u8(0) + setup + b"".join(
        sensor_chunk(stream[i:i + 104]) + sensor_poll() for i in range(0, len(stream), 104)))
    # The same stream in odd pieces, then all at once.
    pieces = b""
    for start in range(0, len(stream), 37):
        pieces += u8(2) + u8(len(stream[start:start + 37])) + stream[start:start + 37]
    write("sensor", "feed-pieces", u8(0) + setup + pieces)
    write("sensor", "feed-at-once", u8(1) + setup + sensor_chunk(stream))
    # Switched off between polls, a record without sensor, an unknown type,
    # a rate limit.
    mixed = (sensor_record(1, 0, [1]) + sensor_record(14, 3, [2]) + sensor_record(1, 4, [3])
             + sensor_record(1, 5, [4]) + sensor_record(5, 6, [5]))
    write("sensor", "switching", u8(0) + sensor_activate(1, 42) + sensor_activate(1, 43, 1, 7)
          + sensor_activate(5, 9, 0) + sensor_chunk(mixed) + sensor_poll(1) + sensor_activate(1, 42, 0)
          + sensor_activate(5, 9, 2) + sensor_poll(-1) + sensor_delay(5, 20000000))
    write("sensor", "rate-limit", u8(1) + sensor_activate(2, 8) + sensor_delay(2, 3600 * 10**9)
          + sensor_chunk(sensor_record(2, 1, [1]) * 4) + sensor_poll() + sensor_delay(2, -5))


# --- touch transcoding ------------------------------------------------------

def transcode_sample(action, points, axes=3):
    data = u8(0) + u8(action) + u8(len(points))
    for x, y in points:
        data += u8(axes) + f32(x) + f32(y) + f32(0.5)
    return data


def transcode_seeds():
    clear("transcode")
    content = example("touch-trace.txt")
    actions = {"down": 0, "up": 1, "move": 2, "cancel": 3}
    if content:
        data = b""
        for line in lines_of(content):
            words = line.split()
            if words[0] == "viewport":
                data += u8(4) + b"".join(i32(int(v)) for v in words[1].split(","))
            elif words[0] == "rect":
                data += u8(5) + b"".join(i32(int(v)) for v in words[1].split(","))
            elif words[0] in actions:
                points = [tuple(float(v) for v in p.split(",")) for p in words[1:]]
                data += transcode_sample(actions[words[0]], points)
        write("transcode", "touch-trace", data + u8(7))
    nan, inf = float("nan"), float("inf")
    viewport = u8(4) + i32(0) + i32(0) + i32(1920) + i32(1080)
    write("transcode", "edges", viewport + u8(5) + i32(100) + i32(200) + i32(960) + i32(540)
          + transcode_sample(0, [(100, 200)]) + transcode_sample(1, [(1060, 740)])
          + transcode_sample(0, [(1060, 300)]) + transcode_sample(0, []) + transcode_sample(0, [(nan, 300)])
          + transcode_sample(0, [(500, 500), (inf, -inf), (3e38, -3e38)], 7)
          + u8(5) + i32(100) + i32(200) + i32(0) + i32(0) + transcode_sample(2, [(100, 200), (101, 201)])
          + u8(6) + transcode_sample(3, [(1, 1)]))
    write("transcode", "wrap", u8(4) + i32(1920) + i32(1080) + i32(0) + i32(0)
          + u8(5) + i32(2147483600) + i32(-2147483648) + i32(100) + i32(-1)
          + transcode_sample(0, [(2147483600, -2147483648)]) + transcode_sample(5, [(1, 2)]))


# --- window point adjustment ------------------------------------------------

def adjust_set(scale, x, y):
    return u8(0) + f32(scale) + f32(x) + f32(y)


def adjust_point(x, y):
    return u8(1) + i32(x) + i32(y)


def adjustpoint_seeds():
    clear("adjustpoint")
    write("adjustpoint", "examples", adjust_point(5, 5) + adjust_set(2, 10, 20) + adjust_point(110, 220)
          + adjust_point(5, 20) + adjust_point(11, 21) + u8(2) + i32(-7) + u8(3))
    write("adjustpoint", "limits", adjust_set(0, 1, -1) + adjust_point(5, -5) + adjust_point(1, -1)
          + adjust_set(1, -0.0, -0.0) + adjust_point(3, 4) + adjust_set(float("nan"), 0, 0) + adjust_point(1, 2)
          + adjust_set(1e-30, 0, 0) + adjust_point(2147483647, -2147483648)
          + adjust_set(1, float("inf"), float("-inf")) + adjust_point(0, 0))


# --- sensor event rotation --------------------------------------------------

def rotation_seeds():
    clear("rotation")
    content = example("sensor-rotate.txt")
    rows = []
    if content:
        for line in lines_of(content):
            words = line.split()
            values = [float(v) for v in words[2].split(",")] if len(words) > 2 else []
            rows.append((int(words[0]), int(words[1]), values))
    else:
        rows = [(1, 1, [1.0, 2.0, 9.8]), (3, 1, [300, 10, 20]), (5, 1, [310])]
    for index, (kind, rotation, values) in enumerate(rows):
        write("rotation", f"row-{index}", i32(rotation) + sensor_record(kind, 1, values))
    write("rotation", "type-14", i32(1) + sensor_record(14, 1, [1, 2, 3]))
    write("rotation", "negative-zero", i32(2) + sensor_record(3, 1, [-0.0, 0.0, math.inf]))


def main():
    policy_seeds()
    mixer_seeds()
    profile_seeds()
    instancepath_seeds()
    sensor_seeds()
    transcode_seeds()
    adjustpoint_seeds()
    rotation_seeds()


if __name__ == "__main__":
    main()
