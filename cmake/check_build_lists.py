#!/usr/bin/env python3
"""Compares Android.bp with what the CMake build really builds.

Usage: check_build_lists.py ANDROID_BP BUILD_LISTS_JSON SOURCE_DIR

BUILD_LISTS_JSON is written by cmake/NbfuncBuildLists.cmake at configure
time: every CMake target with its sources, the sources built without fused
multiply-add, the per-folder export lists and the public headers. Every
difference is printed as one line naming the CMake target, the Soong module
and the file, then the exit status is 1. Targets of parts this configuration
does not build (fuzz targets without clang, for instance) are named as not
checked, and the exit status is 77 when nothing differs but something was
left unchecked (those are named only when nothing differs).
"""

import glob
import json
import os
import sys

from blueprint import NO_FMA, Blueprint, BlueprintError

# CMake targets and the Soong modules that must build the same sources.
# Targets not named here map to a module of the same name.
TARGET_MODULES = {
    "nbfunc": ["libnbfunc", "libnbfunc_standin"],
    "nbfunc_internal": ["libnbfunc_internal"],
    "nbfunc_stateless": ["libnbfunc_stateless"],
    "nbplatform": ["libnbfunc_platform"],
    "nbfunc_test_support": ["libnbfunc_test_support"],
    "nbfunc_sandbox": ["libnbfunc_sandbox"],
    "nbfunc_logcapture": ["libnbfunc_logcapture"],
    "nbfunc_models": ["libnbfunc_models"],
    "nbfunc_io": ["libnbfunc_io"],
    "nbfunc_dump": ["libnbfunc_dump"],
}
# CMake targets with no module of their own: the object libraries are the
# sources of nbfunc, nbfunc_internal and nbfunc_stateless;
# nbfunc_includes_internal is a program that must fail to build (a host
# reaching an internal header).
TARGETS_WITHOUT_MODULE = {"nbfunc_objects", "nbfunc_stateless_objects", "nbfunc_includes_internal"}
# The CMake targets made of the library's own objects.
LIBRARY_TARGETS = {"nbfunc", "nbfunc_internal", "nbfunc_stateless", "nbfunc_objects",
                   "nbfunc_stateless_objects"}
# Soong modules with no CMake target of their own: defaults, generated
# files, and the pieces built without fused multiply-add that libnbfunc and
# its stand-in build take whole.
MODULE_TYPES_WITHOUT_TARGET = {"cc_defaults", "genrule", "license"}
MODULES_WITHOUT_TARGET = {"libnbfunc_input", "libnbfunc_standin_input"}
# The Soong module type each kind of CMake target must have.
TEST_TYPES = {"cc_test"}
KINDS = {
    "SHARED_LIBRARY": {"cc_library_shared"},
    "STATIC_LIBRARY": {"cc_library_static"},
    "EXECUTABLE": {"cc_binary", "cc_test", "cc_fuzz", "cc_benchmark"},
}


def main():
    bp_path, lists_path, source_dir = sys.argv[1:4]
    try:
        bp = Blueprint(bp_path)
    except (OSError, BlueprintError) as e:
        print(f"Android.bp: {e}")
        return 1
    with open(lists_path, encoding="utf-8") as f:
        cmake = json.load(f)

    problems = []
    targets = cmake["targets"]
    checked = set()

    for target, info in sorted(targets.items()):
        if target in TARGETS_WITHOUT_MODULE:
            continue
        # Fuzz targets carry the project's prefix in the tree, which names
        # every module in one namespace.
        default = ["nbfunc_" + target] if target.startswith("fuzz_") else [target]
        for module in TARGET_MODULES.get(target, default):
            checked.add(module)
            if module not in bp.modules:
                problems.append(f"CMake target {target} has no Android.bp module {module}")
                continue
            kind = bp.types[module]
            if kind not in KINDS.get(info["type"], set()):
                problems.append(f"CMake target {target} is a {info['type']} "
                                f"but Android.bp module {module} is a {kind}")
            want = set(info["sources"])
            have = bp.sources(module)
            for src in sorted(want - set(have)):
                problems.append(f"CMake target {target} builds {src}; "
                                f"Android.bp module {module} does not")
            for src in sorted(set(have) - want):
                problems.append(f"Android.bp module {module} builds {src}; "
                                f"CMake target {target} does not")
            # What CMake builds without fused multiply-add must round the
            # same way on the device; more of it in Soong does no harm.
            for src in sorted(set(info["no_fma"]) & set(have)):
                if not have[src]:
                    problems.append(f"CMake target {target} builds {src} with {NO_FMA}; "
                                    f"Android.bp module {module} does not")

    # The library's sources compile once: a program or helper library that
    # needs a piece the library does not export links nbfunc_internal or
    # nbfunc_stateless, so that it holds no second copy of the library's
    # state.
    library = set(targets.get("nbfunc", {}).get("sources", []))
    for target, info in sorted(targets.items()):
        if target in LIBRARY_TARGETS:
            continue
        for src in sorted(library & set(info["sources"])):
            problems.append(f"CMake target {target} compiles the library's {src} again")

    # The library's sources meet the same stricter warnings in both builds
    # (the device build is clang, so it takes clang's too).
    warnings = cmake.get("library_warnings", [])
    library_modules = [m for t in sorted(LIBRARY_TARGETS) for m in TARGET_MODULES.get(t, [])]
    for module in library_modules + sorted(MODULES_WITHOUT_TARGET):
        if module not in bp.modules:
            continue
        have = bp.prop(module, "cflags")
        for flag in warnings:
            if flag not in have:
                problems.append(f"CMake builds the library's sources with {flag}; "
                                f"Android.bp module {module} does not")
    if "nbfunc_library_defaults" in bp.modules:
        for flag in bp.modules["nbfunc_library_defaults"].get("cflags", []):
            if flag.startswith("-W") and flag not in warnings:
                problems.append(f"Android.bp's nbfunc_library_defaults builds with {flag}; "
                                f"the CMake build's library warnings do not name it")

    # Modules whose CMake target this configuration does not build.
    unchecked = []
    for module, kind in sorted(bp.types.items()):
        if module in checked or module in MODULES_WITHOUT_TARGET:
            continue
        if kind in MODULE_TYPES_WITHOUT_TARGET:
            continue
        if kind == "cc_fuzz" and "NBFUNC_BUILD_FUZZ=OFF" in cmake["options"]:
            unchecked.append(f"{module} (fuzz targets are not configured here)")
        elif kind == "cc_benchmark" and "NBFUNC_BUILD_BENCH=OFF" in cmake["options"]:
            unchecked.append(f"{module} (benchmarks are not configured here)")
        else:
            problems.append(f"Android.bp module {module} ({kind}) has no CMake target")

    # The export list: the version script is made from the same files.
    script = bp.modules.get("libnbfunc_version_script")
    if script is None:
        problems.append("Android.bp has no genrule libnbfunc_version_script")
    else:
        for lib in ("libnbfunc", "libnbfunc_standin"):
            if lib in bp.modules and bp.scalar(lib, "version_script") != ":libnbfunc_version_script":
                problems.append(f"Android.bp module {lib} does not link "
                                f"version_script \":libnbfunc_version_script\"")
        want, have = set(cmake["exports"]), set(script.get("srcs", []))
        for f in sorted(want - have):
            problems.append(f"export list {f} is in the CMake build but not in "
                            f"libnbfunc_version_script")
        for f in sorted(have - want):
            problems.append(f"libnbfunc_version_script reads {f}, which the CMake build "
                            f"does not export")

    # The public headers: those the package installs, and no others.
    headers = bp.modules.get("libnbfunc_public_headers")
    if headers is None:
        problems.append("Android.bp has no genrule libnbfunc_public_headers")
    else:
        if sorted(headers.get("srcs", [])) != sorted(headers.get("out", [])):
            problems.append("libnbfunc_public_headers: out must name each of srcs at the "
                            "same path")
        have = set(headers.get("srcs", []))
        for folder in bp.prop("libnbfunc", "export_include_dirs"):
            for path in glob.glob(os.path.join(source_dir, folder, "**", "*.h"), recursive=True):
                have.add(os.path.relpath(path, source_dir))
        if "libnbfunc_public_headers" not in bp.prop("libnbfunc", "export_generated_headers"):
            problems.append("libnbfunc does not export_generated_headers "
                            "libnbfunc_public_headers")
        want = set(cmake["public_headers"])
        for f in sorted(want - have):
            problems.append(f"public header {f} is installed by CMake but not exported "
                            f"by libnbfunc")
        for f in sorted(have - want):
            problems.append(f"libnbfunc exports {f}, which is not a public header")

    # Every fuzz target takes its seeds and the dictionary.
    for module, kind in sorted(bp.types.items()):
        if kind != "cc_fuzz":
            continue
        corpus = bp.prop(module, "corpus")
        if not corpus or not any(glob.glob(os.path.join(source_dir, c)) for c in corpus):
            problems.append(f"cc_fuzz {module}: corpus {corpus} names no file")
        dictionary = bp.scalar(module, "dictionary")
        if not dictionary or not os.path.isfile(os.path.join(source_dir, dictionary)):
            problems.append(f"cc_fuzz {module}: dictionary {dictionary!r} is not a file")

    if problems:
        for p in problems:
            print(p)
        print(f"{len(problems)} differences between Android.bp and the CMake build")
        return 1
    for u in unchecked:
        print(f"not checked: {u}")
    print(f"Android.bp and the CMake build agree on {len(checked)} modules")
    return 77 if unchecked else 0


if __name__ == "__main__":
    sys.exit(main())
