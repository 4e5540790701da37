#!/usr/bin/env python3
"""Checks Android.bp against the build data of a platform release, as the
device tree's own build would see it, without that tree.

Usage: check_android_bp.py ANDROID_BP AOSP_DATA_DIR SOURCE_DIR

AOSP_DATA_DIR holds the release's modules (modules.tsv,
modules-unverified.tsv) and what Soong accepts (soong-properties.tsv,
soong-arch-keys.tsv, soong-module-types.tsv). Each problem is printed as
"Android.bp:LINE: MODULE: what", then the exit status is 1:

- a dependency that neither Android.bp nor the release defines in the root
  namespace, or that lacks a variant (device, host) its dependant is built
  for, or that is not visible from another project;
- a property path, or a value's kind, that the module's type does not take;
- a data_bins binary built for other arches than its test (Soong then
  finds no variant for the test's second arch);
- an export_*_headers entry its matching list does not name;
- a module name without the project's prefix, a library other than the one
  a device ships visible outside the project, and a missing license;
- a test without test_suites, and a TEST_MAPPING naming no test here.

Dependencies the release needs but no tree defines (libc++ and the like)
are named as unverified, which is not a failure.
"""

import json
import os
import re
import sys

from blueprint import Blueprint, BlueprintError

# Every module name starts so: names share one namespace across the tree.
PREFIX = re.compile(r"^(lib)?nbfunc([_-]|$)")
# The one library others in the tree may depend on.
PUBLIC_MODULES = {"libnbfunc"}
PRIVATE_VISIBILITY = {":__subpackages__", "//visibility:private", ":__pkg__"}
PUBLIC_VISIBILITY = {"legacy_public", "//visibility:public"}

# Properties whose values name other modules.
DEPENDENCY_PROPERTIES = (
    "shared_libs", "static_libs", "whole_static_libs", "header_libs", "runtime_libs",
    "data_bins", "data_libs", "generated_headers", "generated_sources", "defaults",
    "required", "tools",
)
# Each export list and the list it must be part of.
EXPORTS = {
    "export_shared_lib_headers": ("shared_libs",),
    "export_static_lib_headers": ("static_libs", "whole_static_libs"),
    "export_header_lib_headers": ("header_libs",),
    "export_generated_headers": ("generated_headers",),
}
TEST_TYPES = {"cc_test", "cc_test_host", "cc_benchmark", "cc_benchmark_host"}
DEFAULTS_TYPES = {"cc_defaults", "genrule_defaults"}
# Blocks whose dependencies apply to one kind of variant only.
DEVICE_BLOCKS = re.compile(r"^(android|bionic)")
HOST_BLOCKS = re.compile(r"^(host|linux|linux_glibc|linux_musl|darwin|windows|glibc|musl|not_windows)")


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            yield line.rstrip("\n").split("\t")


class Release:
    """What the release's build files define and what Soong accepts."""

    def __init__(self, folder):
        self.modules = {}
        for row in read_tsv(os.path.join(folder, "modules.tsv")):
            name, kind, defined_at, namespace, variants = row[:5]
            visibility = row[9] if len(row) > 9 else "-"
            self.modules.setdefault(name, []).append(
                {"type": kind, "at": defined_at, "namespace": namespace,
                 "variants": None if variants == "-" else set(variants.split(",")),
                 "visibility": visibility})
        self.unverified = {row[0] for row in read_tsv(os.path.join(folder, "modules-unverified.tsv"))}
        self.properties = {}
        for row in read_tsv(os.path.join(folder, "soong-properties.tsv")):
            kind, path, _go_type, value_kind = row[:4]
            notes = row[4] if len(row) > 4 else "-"
            self.properties.setdefault(kind, {})[path] = (value_kind, notes)
        self.arch_keys = {}
        for row in read_tsv(os.path.join(folder, "soong-arch-keys.tsv")):
            self.arch_keys.setdefault(row[0], set()).add(row[1])
        self.types = {}
        for row in read_tsv(os.path.join(folder, "soong-module-types.tsv")):
            self.types[row[0]] = {"supported": row[2], "multilib": row[3]}

    def root_module(self, name):
        for m in self.modules.get(name, []):
            if m["namespace"] == ".":
                return m
        return None

    def property(self, kind, path):
        """(value kind, notes) of a property path, or None."""
        table = self.properties.get(kind, {})
        if path in table:
            return table[path]
        parts = path.split(".")
        if parts[0] == "arch" and len(parts) > 1 and parts[1] in self.arch_keys.get("<arch>", ()):
            parts[1] = "<arch>"
            if len(parts) > 2 and parts[2] in self.arch_keys.get("<arch_variant>", ()):
                parts[2] = "<arch_variant>"
        elif parts[0] == "multilib" and len(parts) > 1 and parts[1] in self.arch_keys.get("<multilib>", ()):
            parts[1] = "<multilib>"
        elif parts[0] == "target" and len(parts) > 1 and parts[1] in self.arch_keys.get("<target>", ()):
            parts[1] = "<target>"
        return table.get(".".join(parts))


def value_kind(value):
    if isinstance(value, bool):
        return "bool"
    if isinstance(value, int):
        return "int64"
    if isinstance(value, str):
        return "string"
    if isinstance(value, dict):
        return "struct"
    if all(isinstance(v, dict) for v in value) and value:
        return "list-of-struct"
    return "list-of-string"


class Checker:
    def __init__(self, bp_path, release, source_dir):
        self.bp = Blueprint(bp_path)
        self.release = release
        self.source_dir = source_dir
        self.problems = []
        # Dependencies the release adds that no tree of the data defines.
        self.unverified = {}

    def problem(self, line, module, text):
        self.problems.append((line, f"Android.bp:{line}: {module}: {text}"))

    # The module's own properties first, then each defaults module's, as
    # Soong merges them; each value with the line it is written on.
    def values(self, name, key, block=()):
        result = []
        for m in self.bp.chain(name):
            props = self.bp.modules[m]
            for part in block:
                props = props.get(part) if isinstance(props, dict) else None
            if not isinstance(props, dict) or key not in props:
                continue
            value, line = props[key], props.lines.get(key, self.bp.lines[m])
            if not isinstance(value, list):
                result.append((value, line))
                continue
            lines = getattr(value, "lines", [])
            for i, v in enumerate(value):
                result.append((v, lines[i] if i < len(lines) and lines[i] else line))
        return result

    def scalar(self, name, key):
        values = self.values(name, key)
        return values[0][0] if values else None

    def variants(self, name):
        """The variants Soong makes of one of the project's modules."""
        kind = self.bp.types[name]
        if kind in DEFAULTS_TYPES or kind in ("license", "genrule", "filegroup"):
            return None
        supported = self.release.types.get(kind, {}).get("supported", "HostAndDeviceSupported")
        result = set()
        if supported in ("HostAndDeviceSupported", "DeviceSupported") and self.scalar(name, "device_supported") is not False:
            result.add("device")
        if supported == "HostSupported" or (supported == "HostAndDeviceSupported" and self.scalar(name, "host_supported") is True):
            result.add("host")
        return result

    def multilib(self, name, variant):
        if variant == "host":
            for v, _ in self.values(name, "compile_multilib", ("target", "host")):
                return v
        value = self.scalar(name, "compile_multilib")
        if value is not None:
            return value
        return self.release.types.get(self.bp.types[name], {}).get("multilib")

    def dependencies(self, name):
        """(dependency, property, line, variants it applies to) of a module
        and its defaults, with the implicit ones of its type."""
        deps = []
        for key in DEPENDENCY_PROPERTIES:
            for dep, line in self.values(name, key):
                deps.append((dep, key, line, {"device", "host"}))
            for m in self.bp.chain(name):
                for block, props in self.bp.modules[m].get("target", {}).items():
                    if not isinstance(props, dict) or key not in props:
                        continue
                    applies = {"device"} if DEVICE_BLOCKS.match(block) else \
                        {"host"} if HOST_BLOCKS.match(block) else {"device", "host"}
                    lines = getattr(props[key], "lines", [])
                    for i, dep in enumerate(props[key]):
                        line = lines[i] if i < len(lines) else props.lines[key]
                        deps.append((dep, f"target.{block}.{key}", line, applies))
        # ":module" references in any string property.
        for m in self.bp.chain(name):
            for key, value in self.bp.modules[m].items():
                if key in ("visibility", "default_visibility"):
                    continue
                for v in value if isinstance(value, list) else [value]:
                    if isinstance(v, str) and v.startswith(":") and len(v) > 1:
                        deps.append((v[1:].split("{")[0], key, self.bp.modules[m].lines[key], {"device", "host"}))
        kind = self.bp.types[name]
        line = self.bp.lines[name]
        implicit = []
        if kind in ("cc_test", "cc_test_host") and self.scalar(name, "gtest") is not False:
            implicit = ["libgtest_isolated_main", "liblog"] if self.scalar(name, "isolated") else ["libgtest_main", "libgtest"]
        elif kind in ("cc_benchmark", "cc_benchmark_host"):
            implicit = ["libgoogle-benchmark"]
        elif kind == "cc_fuzz":
            implicit = ["libclang_rt.fuzzer"]
        deps += [(d, "(implicit)", line, {"device", "host"}) for d in implicit]
        return deps

    def check_dependencies(self, name):
        mine = self.variants(name)
        for dep, key, line, applies in self.dependencies(name):
            if dep in self.bp.modules:
                theirs = self.variants(dep)
                where = "this file"
            else:
                found = self.release.root_module(dep)
                if found is None:
                    if dep in self.release.unverified:
                        self.unverified.setdefault(dep, []).append(name)
                        continue
                    others = self.release.modules.get(dep)
                    if others:
                        self.problem(line, name, f"{key} names {dep}, which is defined only in the "
                                                 f"namespace {others[0]['namespace']} ({others[0]['at']})")
                    else:
                        self.problem(line, name, f"{key} names {dep}, which is defined neither here nor "
                                                 f"in the platform release (Soong stops: depends on "
                                                 f"undefined module)")
                    continue
                theirs = found["variants"]
                where = found["at"]
                if found["visibility"] not in PUBLIC_VISIBILITY and found["visibility"] != "(defaults module)":
                    self.problem(line, name, f"{key} names {dep}, which is visible only to "
                                             f"{found['visibility']} ({where})")
            if mine is None or theirs is None or key in ("defaults", "required"):
                continue
            for variant in sorted((mine & applies) - theirs):
                self.problem(line, name, f"{key} names {dep}, which has no {variant} variant "
                                         f"({where}); {name} is built for the {variant}")

    def check_properties(self, kind, name, props, prefix=""):
        for key, value in props.items():
            path = prefix + key
            line = props.lines.get(key, 0)
            if kind in DEFAULTS_TYPES:
                continue  # checked as part of each module that uses them
            found = self.release.property(kind, path)
            if found is None:
                self.problem(line, name, f"{kind} takes no property {path}")
                continue
            want, _notes = found
            have = value_kind(value)
            if want != have and not (want == "list-of-string" and value == []):
                self.problem(line, name, f"{path} is a {have} where {kind} takes a {want}")
                continue
            if isinstance(value, dict):
                self.check_properties(kind, name, value, path + ".")
            elif have == "list-of-struct":
                for item in value:
                    self.check_properties(kind, name, item, path + "[].")

    def check_defaults_properties(self, name):
        """A defaults module's properties as each module type using it takes
        them (cc_defaults serve every cc type)."""
        users = {self.bp.types[m] for m in self.bp.modules
                 if name in self.bp.chain(m)[1:] and self.bp.types[m] not in DEFAULTS_TYPES}
        for kind in sorted(users):
            self.check_properties(kind, name, self.bp.modules[name])

    def check_exports(self, name):
        for export, lists in EXPORTS.items():
            named = {v for key in lists for v, _ in self.values(name, key)}
            for dep, line in self.values(name, export):
                if dep not in named:
                    self.problem(line, name, f"{export} names {dep}, which {' or '.join(lists)} "
                                             f"does not")

    def check_data_bins(self, name):
        mine = self.variants(name) or set()
        for binary, line in self.values(name, "data_bins"):
            if binary not in self.bp.modules:
                continue
            for variant in sorted(mine & (self.variants(binary) or set())):
                want, have = self.multilib(name, variant), self.multilib(binary, variant)
                if want != have:
                    self.problem(line, name, f"data_bins {binary} is built for {have!r} arches on "
                                             f"the {variant} but {name} for {want!r}: Soong finds no "
                                             f"variant of {binary} for the test's other arch")

    def check_names_and_visibility(self):
        packages = [p for k, p, _ in self.bp.unnamed if k == "package"]
        default_visibility = set(packages[0].get("default_visibility", [])) if packages else set()
        for name in sorted(self.bp.modules):
            line = self.bp.lines[name]
            if not PREFIX.match(name):
                self.problem(line, name, "the name lacks the project's prefix (nbfunc or libnbfunc): "
                                         "module names share one namespace in a tree")
            kind = self.bp.types[name]
            if kind in DEFAULTS_TYPES:
                continue
            own = self.values(name, "visibility")
            visibility = {v for v, _ in own} if own else default_visibility
            public = not visibility or bool(visibility & {"//visibility:public"})
            if public and name not in PUBLIC_MODULES and kind != "license":
                self.problem(line, name, "is visible outside this project; only "
                                         f"{', '.join(sorted(PUBLIC_MODULES))} may be (set the "
                                         "package's default_visibility)")

    def check_license(self):
        packages = [(p, line) for k, p, line in self.bp.unnamed if k == "package"]
        if not packages:
            self.problems.append((0, "Android.bp:1: no package module: default_applicable_licenses "
                                     "names no license"))
            return
        package, line = packages[0]
        licenses = package.get("default_applicable_licenses", [])
        if not licenses:
            self.problem(line, "package", "default_applicable_licenses is not set")
        for lic in licenses:
            if self.bp.types.get(lic) != "license":
                self.problem(package.lines.get("default_applicable_licenses", line), "package",
                             f"default_applicable_licenses names {lic}, which is no license module here")
                continue
            for text in self.bp.modules[lic].get("license_text", []):
                if not os.path.isfile(os.path.join(self.source_dir, text)):
                    self.problem(self.bp.modules[lic].lines["license_text"], lic,
                                 f"license_text {text} is not a file")
            if not self.bp.modules[lic].get("license_kinds"):
                self.problem(self.bp.lines[lic], lic, "license_kinds is not set")

    def check_tests(self):
        tests = {n for n, k in self.bp.types.items() if k in TEST_TYPES}
        for name in sorted(tests):
            if not self.values(name, "test_suites"):
                self.problem(self.bp.lines[name], name, "has no test_suites")
        mapping = os.path.join(self.source_dir, "TEST_MAPPING")
        if not os.path.isfile(mapping):
            self.problems.append((0, "TEST_MAPPING: missing: the tree runs no presubmit test of this project"))
            return
        try:
            with open(mapping, encoding="utf-8") as f:
                groups = json.load(f)
        except (OSError, ValueError) as e:
            self.problems.append((0, f"TEST_MAPPING: cannot be read: {e}"))
            return
        for group, entries in groups.items():
            for entry in entries:
                if entry.get("name") not in tests and self.bp.types.get(entry.get("name")) != "cc_fuzz":
                    self.problems.append((0, f"TEST_MAPPING: {group} names {entry.get('name')}, "
                                             "which is no test of Android.bp"))

    def run(self):
        for name, kind in sorted(self.bp.types.items()):
            if kind not in self.release.properties and kind not in DEFAULTS_TYPES:
                self.problem(self.bp.lines[name], name, f"{kind} is not a module type Soong has")
                continue
            if kind in DEFAULTS_TYPES:
                self.check_defaults_properties(name)
                continue
            self.check_properties(kind, name, self.bp.modules[name])
            self.check_dependencies(name)
            self.check_exports(name)
            self.check_data_bins(name)
        for kind, props, line in self.bp.unnamed:
            self.check_properties(kind, kind, props)
        self.check_names_and_visibility()
        self.check_license()
        self.check_tests()
        return self


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    bp_path, data_dir, source_dir = sys.argv[1:4]
    if not os.path.isfile(os.path.join(data_dir, "modules.tsv")):
        print(f"the platform release's build data is not at {data_dir} "
              f"(set NBFUNC_AOSP_DATA): nothing checked")
        return 77
    try:
        release = Release(data_dir)
        checker = Checker(bp_path, release, source_dir).run()
    except (OSError, BlueprintError) as e:
        print(f"Android.bp: {e}")
        return 1
    for dep, users in sorted(checker.unverified.items()):
        print(f"unverified: {dep} (needed by {', '.join(users)}; the release defines it "
              f"outside the trees of the data)")
    seen = set()
    for _, text in sorted(checker.problems):
        if text not in seen:
            seen.add(text)
            print(text)
    if checker.problems:
        print(f"{len(seen)} problems a platform tree's build would meet")
        return 1
    print(f"Android.bp: {len(checker.bp.modules)} modules as the platform release's build takes them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
