#!/usr/bin/env python3
"""Each fault the Android.bp check must name, shown on a small file.

Usage: check_android_bp_test.py SOURCE_DIR AOSP_DATA_DIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR, DATA_DIR = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE_DIR, "cmake"))
from check_android_bp import Checker, Release  # noqa: E402

RELEASE = Release(DATA_DIR) if os.path.isdir(DATA_DIR) else None
# The last commit whose Android.bp named two modules no tree defines.
BEFORE = "d0fc017"

# A file the check takes, which each case below spoils in one place.
GOOD = """
package {
    default_applicable_licenses: ["nbfunc_license"],
    default_visibility: [":__subpackages__"],
}
license {
    name: "nbfunc_license",
    license_kinds: ["SPDX-license-identifier-Apache-2.0"],
    license_text: ["LICENSE"],
}
cc_library_shared {
    name: "libnbfunc",
    visibility: ["//visibility:public"],
    srcs: ["a.cpp"],
    shared_libs: ["libutils"],
    header_libs: ["libhardware_headers"],
    export_header_lib_headers: ["libhardware_headers"],
}
cc_binary {
    name: "nbfunc_helper",
    host_supported: true,
    srcs: ["b.cpp"],
}
cc_test {
    name: "nbfunc_tests",
    srcs: ["t.cpp"],
    shared_libs: ["libnbfunc"],
    data_bins: ["nbfunc_helper"],
    compile_multilib: "first",
    test_suites: ["general-tests"],
}
"""
MAPPING = '{"presubmit": [{"name": "nbfunc_tests"}]}'

# (what is wrong, the text replaced, its replacement, what the check says)
CASES = [
    ("an undefined header library, as the old file had",
     '"libhardware_headers"],\n    export', '"libaudiopolicy_headers"],\n    export',
     "Android.bp:16: libnbfunc: header_libs names libaudiopolicy_headers, which is defined "
     "neither here nor in the platform release"),
    ("a JSON library no project of the tree has",
     'srcs: ["b.cpp"],', 'srcs: ["b.cpp"],\n    header_libs: ["nlohmann_json_headers"],',
     "nbfunc_helper: header_libs names nlohmann_json_headers, which is defined neither"),
    ("a device-only dependency of a host-built module",
     'srcs: ["b.cpp"],', 'srcs: ["b.cpp"],\n    shared_libs: ["libgui"],',
     "nbfunc_helper: shared_libs names libgui, which has no host variant"),
    ("a module of another namespace",
     'shared_libs: ["libutils"],', 'shared_libs: ["libutils", "ApPowerControlLib"],',
     "libnbfunc: shared_libs names ApPowerControlLib, which is defined only in the namespace"),
    ("a property the type does not take",
     'srcs: ["a.cpp"],', 'srcs: ["a.cpp"],\n    cflag: ["-Wall"],',
     "Android.bp:15: libnbfunc: cc_library_shared takes no property cflag"),
    ("a value of the wrong kind",
     'srcs: ["a.cpp"],', 'srcs: ["a.cpp"],\n    rtti: "yes",',
     "libnbfunc: rtti is a string where cc_library_shared takes a bool"),
    ("a target block Soong does not have",
     'srcs: ["a.cpp"],', 'srcs: ["a.cpp"],\n    target: { androidx: { cflags: [] } },',
     "libnbfunc: cc_library_shared takes no property target.androidx"),
    ("a test built for both arches with a first-arch program",
     'compile_multilib: "first",\n', '',
     "nbfunc_tests: data_bins nbfunc_helper is built for 'first' arches on the device but "
     "nbfunc_tests for 'both'"),
    ("an export its list does not name",
     'export_header_lib_headers: ["libhardware_headers"],',
     'export_header_lib_headers: ["libhardware_headers"],\n    export_shared_lib_headers: ["liblog"],',
     "libnbfunc: export_shared_lib_headers names liblog, which shared_libs does not"),
    ("a module without the project's prefix",
     'name: "nbfunc_helper"', 'name: "fuzz_helper"',
     "fuzz_helper: the name lacks the project's prefix"),
    ("the stand-ins visible to the whole tree",
     '    default_visibility: [":__subpackages__"],\n', '',
     "nbfunc_helper: is visible outside this project"),
    ("no license",
     'default_applicable_licenses: ["nbfunc_license"],', '',
     "package: default_applicable_licenses is not set"),
    ("a license text that is not there",
     'license_text: ["LICENSE"]', 'license_text: ["COPYING"]',
     "nbfunc_license: license_text COPYING is not a file"),
    ("a test in no suite",
     'test_suites: ["general-tests"],', '',
     "nbfunc_tests: has no test_suites"),
]


def check(text, mapping=MAPPING):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "Android.bp"), "w") as f:
            f.write(text)
        open(os.path.join(folder, "LICENSE"), "w").close()
        if mapping is not None:
            with open(os.path.join(folder, "TEST_MAPPING"), "w") as f:
                f.write(mapping)
        checker = Checker(os.path.join(folder, "Android.bp"), RELEASE, folder).run()
        return [text for _, text in checker.problems]


@unittest.skipIf(RELEASE is None, f"the platform release's build data is not at {DATA_DIR}")
class CheckAndroidBp(unittest.TestCase):
    def test_the_good_file_passes(self):
        self.assertEqual([], check(GOOD))

    def test_each_fault_is_named_with_its_line(self):
        for what, old, new, said in CASES:
            with self.subTest(what):
                self.assertIn(old, GOOD)
                problems = check(GOOD.replace(old, new, 1))
                self.assertTrue(any(said in p for p in problems), problems)

    def test_test_mapping_names_only_tests_here(self):
        problems = check(GOOD, '{"presubmit": [{"name": "nbfunc_gone_tests"}]}')
        self.assertIn("TEST_MAPPING: presubmit names nbfunc_gone_tests, which is no test of "
                      "Android.bp", problems)
        self.assertTrue(any("TEST_MAPPING: missing" in p for p in check(GOOD, None)))

    def test_the_file_before_the_fix_names_its_undefined_modules(self):
        old = subprocess.run(["git", "-C", SOURCE_DIR, "show", f"{BEFORE}:Android.bp"],
                             capture_output=True, text=True)
        if old.returncode != 0:
            self.skipTest(f"no git history with {BEFORE} here")
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "Android.bp"), "w") as f:
                f.write(old.stdout)
            checker = Checker(os.path.join(folder, "Android.bp"), RELEASE, folder).run()
        problems = "\n".join(text for _, text in checker.problems)
        for line, module, dep in ((109, "libnbfunc", "libaudiopolicy_headers"),
                                  (556, "nbfunc-host", "nlohmann_json_headers"),
                                  (593, "nbfunc_host_json_tests", "nlohmann_json_headers")):
            self.assertIn(f"Android.bp:{line}: {module}: header_libs names {dep}, which is defined "
                          "neither here nor in the platform release", problems)

    def test_the_project_file_passes(self):
        checker = Checker(os.path.join(SOURCE_DIR, "Android.bp"), RELEASE, SOURCE_DIR).run()
        self.assertEqual([], [text for _, text in checker.problems])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
