#!/usr/bin/env python3
"""tools/check-layering on small scratch trees of three floors low < mid < top: it
lets what goes down through and names the file and line of what climbs, so that the
check of the real tree cannot pass by reading nothing. Given the build's order of
the folders, also that the order keeps the shared library libhmi/ from every folder
of the program.

    check_layering_test.py <tools/check-layering> [--folders=<the build's order>]
                           [--sealed=<the build's FOLDER=HEADER;... kept from a folder>]

With the build's sealed headers, also that a cycle state including one of the tracer
core's headers is named, by its path, by a relative one or through a header of the
tracer that includes it, while one including the tracer worker's header passes.
"""
import os
import subprocess
import sys
import tempfile
import unittest

from check_test_tree import write_tree

CHECK = None
# The build's order, when given.
BUILD_ORDER = []
# The build's headers sealed from a folder, when given.
BUILD_SEALED = None
ORDER = "low;mid;top"

# Beside every case: each floor has a header, and mid links low.
BASE = {
    "low/Low.h": "#pragma once\n",
    "mid/Mid.h": '#pragma once\n#include "low/Low.h"\n',
    "top/Top.h": '#pragma once\n#include "mid/Mid.h"\n',
    "top/idl/Pages.thrift": "struct Page {}\n",
    "tests/Helper.h": "#pragma once\n",
    "mid/CMakeLists.txt": "add_library(mid_lib STATIC Mid.cpp)\ntarget_link_libraries(mid_lib PUBLIC low_lib)\n",
    "low/CMakeLists.txt": "add_library(low_lib STATIC Low.cpp)\n",
}
BASE_LINKS = "mid mid_lib low low_lib\n"

# name, files added to BASE (or replacing its own), link lines, expected status, texts the output must hold
CASES = [
    ("what goes down passes",
     {"top/Top.cpp": '#include "top/Top.h"\n#include "low/Low.h"\n#include "Pages_types.h"\n#include <vector>\n',
      "mid/Mid.cpp": "// a comment that names low/Low.h\n#include <sys/stat.h>\n"},
     BASE_LINKS + "top top_lib mid mid_lib\n", 0, ["the floors hold"]),
    ("an include of a folder above",
     {"low/Low.cpp": '#include "low/Low.h"\n\n#include "mid/Mid.h"\n'},
     BASE_LINKS, 1, ["low/Low.cpp:3: includes mid/Mid.h: mid/ is above low/"]),
    ("an include two floors up, in a subfolder, with angle brackets and spaces",
     {"low/deep/Part.h": '#pragma once\n  #  include <top/Top.h>\n'},
     BASE_LINKS, 1, ["low/deep/Part.h:2: includes top/Top.h: top/ is above low/"]),
    ("a record header generated above",
     {"mid/Page.cpp": '#include "Pages_types.h"\n'},
     BASE_LINKS, 1, ["mid/Page.cpp:1: includes Pages_types.h: top/ is above mid/"]),
    ("an include of the tests",
     {"low/Low.cpp": '#include "tests/Helper.h"\n'},
     BASE_LINKS, 1, ["low/Low.cpp:1: includes tests/Helper.h: tests/ is no source folder"]),
    ("a link to a folder above",
     {"low/CMakeLists.txt": "add_library(low_lib STATIC Low.cpp)\ntarget_link_libraries(low_lib PRIVATE mid_lib)\n"},
     BASE_LINKS + "low low_lib mid mid_lib\n", 1, ["low/CMakeLists.txt:2: low_lib links mid_lib: mid/ is above low/"]),
    ("a link list without links",
     {},
     "", 1, ["holds no link"]),
    ("a relative include that climbs",
     {"low/Low.cpp": '#include "../top/Top.h"\n'},
     BASE_LINKS, 1, ["low/Low.cpp:1: includes ../top/Top.h (top/Top.h): top/ is above low/"]),
    ("a relative include that climbs from a subfolder, through its own folder",
     {"low/deep/Part.cpp": '#include "./../../mid/Mid.h"\n'},
     BASE_LINKS, 1, ["low/deep/Part.cpp:1: includes ./../../mid/Mid.h (mid/Mid.h): mid/ is above low/"]),
    ("a relative include of the tests",
     {"low/Low.cpp": '#include "../tests/Helper.h"\n'},
     BASE_LINKS, 1, ["low/Low.cpp:1: includes ../tests/Helper.h (tests/Helper.h): tests/ is no source folder"]),
    ("a relative include out of the tree",
     {"low/Low.cpp": '#include "../../elsewhere/top/Top.h"\n'},
     BASE_LINKS, 1, ["low/Low.cpp:1: includes ../../elsewhere/top/Top.h: outside the tree"]),
    ("relative includes that stay on the floor or go down pass",
     {"low/deep/Part.h": '#pragma once\n#include "../Low.h"\n#include "./Other.h"\n',
      "low/deep/Other.h": "#pragma once\n",
      "mid/Mid.cpp": '#include "Mid.h"\n#include "../low/Low.h"\n#include "../low/deep/Part.h"\n'},
     BASE_LINKS, 0, ["the floors hold"]),
]


def run_check(root, links, order=ORDER, records="top/idl", sealed=()):
    links_file = os.path.join(root, "links.txt")
    with open(links_file, "w", encoding="utf-8") as out:
        out.write(links)
    command = [sys.executable, CHECK, "--root", root, "--folders", order, "--links", links_file]
    command += ["--records", records] if records else []
    command += [f"--sealed={value}" for value in sealed]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


class CheckLayering(unittest.TestCase):
    def test_cases(self):
        for name, files, links, status, texts in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, dict(BASE, **files))
                code, output = run_check(root, links)
                self.assertEqual(code, status, output)
                for text in texts:
                    self.assertIn(text, output)

    def test_the_link_is_named_by_its_line(self):
        with tempfile.TemporaryDirectory() as root:
            files = dict(BASE)
            files["low/CMakeLists.txt"] += "# mid_lib is not linked here\ntarget_link_libraries(low_lib PRIVATE mid_lib)\n"
            write_tree(root, files)
            code, output = run_check(root, BASE_LINKS + "low low_lib mid mid_lib\n")
            self.assertEqual(code, 1, output)
            self.assertIn("low/CMakeLists.txt:3: low_lib links mid_lib", output)

    def test_an_order_naming_a_folder_the_tree_lacks_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, BASE)
            code, output = run_check(root, BASE_LINKS, order="low;mid;middle;top")
            self.assertEqual(code, 1, output)
            self.assertIn("middle", output)

    def test_every_climb_is_named_not_only_the_first(self):
        with tempfile.TemporaryDirectory() as root:
            files = dict(BASE)
            files["low/A.cpp"] = '#include "mid/Mid.h"\n'
            files["low/B.cpp"] = '#include "top/Top.h"\n'
            write_tree(root, files)
            code, output = run_check(root, BASE_LINKS)
            self.assertEqual(code, 1, output)
            self.assertIn("low/A.cpp:1:", output)
            self.assertIn("low/B.cpp:1:", output)

    @staticmethod
    def check_sealed(files):
        """The check of BASE with files added and a header low/Core.h sealed from top/."""
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, dict(BASE, **{"low/Core.h": "#pragma once\n"}, **files))
            return run_check(root, BASE_LINKS, sealed=["top=low/Core.h"])

    def test_a_sealed_header_is_named_though_it_lies_below(self):
        code, output = self.check_sealed({"top/State.cpp": '#include "low/Low.h"\n#include "low/Core.h"\n',
                                          "mid/Other.cpp": '#include "low/Core.h"\n'})
        self.assertEqual(code, 1, output)
        self.assertIn("top/State.cpp:2: includes low/Core.h: sealed from top/", output)
        self.assertNotIn("top/State.cpp:1:", output)
        self.assertNotIn("mid/Other.cpp", output)

    def test_a_sealed_header_included_by_a_relative_path_is_named(self):
        code, output = self.check_sealed({"top/State.cpp": '#include "../low/Core.h"\n',
                                          "top/deep/Step.cpp": '#include "../../low/Core.h"\n'})
        self.assertEqual(code, 1, output)
        self.assertIn("top/State.cpp:1: includes ../low/Core.h (low/Core.h): sealed from top/", output)
        self.assertIn("top/deep/Step.cpp:1: includes ../../low/Core.h (low/Core.h): sealed from top/", output)

    def test_a_header_that_brings_in_a_sealed_one_is_named_where_the_sealed_folder_includes_it(self):
        code, output = self.check_sealed({
            # Two headers of other floors between the sealed folder and the sealed header.
            "low/Bridge.h": '#pragma once\n#include "Core.h"\n',
            "mid/Worker.h": '#pragma once\n#include "low/Low.h"\n#include "low/Bridge.h"\n',
            "mid/Worker.cpp": '#include "mid/Worker.h"\n',
            "top/State.cpp": '#include "top/Top.h"\n#include "mid/Worker.h"\n',
            # A header of the sealed folder is named itself, not again where its folder includes it.
            "top/Helper.h": '#pragma once\n#include "mid/Worker.h"\n',
            "top/Other.cpp": '#include "top/Helper.h"\n'})
        self.assertEqual(code, 1, output)
        self.assertIn("top/State.cpp:2: includes mid/Worker.h, which brings in low/Core.h "
                      "(mid/Worker.h > low/Bridge.h > low/Core.h): sealed from top/", output)
        self.assertIn("top/Helper.h:2: includes mid/Worker.h, which brings in low/Core.h", output)
        self.assertNotIn("top/State.cpp:1:", output)
        self.assertNotIn("top/Other.cpp", output)
        self.assertEqual([line for line in output.splitlines() if line.startswith(("low/", "mid/"))], [], output)

    def test_includes_that_go_round_end(self):
        code, output = self.check_sealed({"mid/A.h": '#pragma once\n#include "mid/B.h"\n',
                                          "mid/B.h": '#pragma once\n#include "mid/A.h"\n',
                                          "top/State.cpp": '#include "mid/A.h"\n'})
        self.assertEqual(code, 0, output)

    def test_a_sealed_folder_outside_the_order_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, BASE)
            code, output = run_check(root, BASE_LINKS, sealed=["side=low/Low.h"])
            self.assertEqual(code, 1, output)
            self.assertIn("side", output)

    def test_the_build_keeps_the_tracer_core_from_the_cycle(self):
        if BUILD_SEALED is None:
            self.skipTest("the build's sealed headers were not given")
        folder, _, headers = BUILD_SEALED.partition("=")
        self.assertEqual(folder, "cycle")
        core = [name for name in headers.split(";") if name]
        for header in ("tracer/CommonTrace.h", "tracer/SPILink.h", "tracer/TracerRecords.h"):
            self.assertIn(header, core)
        for header in core:
            with self.subTest(header), tempfile.TemporaryDirectory() as root:
                files = {"tracer/TraceInterface.h": "#pragma once\n", header: "#pragma once\n",
                         "tracer/Bridge.h": f'#pragma once\n#include "{header}"\n',
                         "cycle/STATE.cpp": f'#include "tracer/TraceInterface.h"\n#include "{header}"\n',
                         "cycle/RELATIVE.cpp": f'#include "../{header}"\n',
                         "cycle/THROUGH.cpp": '#include "tracer/Bridge.h"\n',
                         "tracer/TraceInterface.cpp": f'#include "{header}"\n'}
                write_tree(root, files)
                code, output = run_check(root, "cycle zandor_cycle tracer zandor_tracer\n", order="tracer;cycle",
                                         records="", sealed=[BUILD_SEALED])
                self.assertEqual(code, 1, output)
                self.assertIn(f"cycle/STATE.cpp:2: includes {header}: sealed from cycle/", output)
                self.assertIn(f"cycle/RELATIVE.cpp:1: includes ../{header} ({header}): sealed from cycle/", output)
                self.assertIn(f"cycle/THROUGH.cpp:1: includes tracer/Bridge.h, which brings in {header}", output)
                self.assertNotIn("cycle/STATE.cpp:1:", output)
                self.assertNotIn("tracer/TraceInterface.cpp", output)

    def test_the_build_order_keeps_the_shared_library_apart_from_the_program(self):
        if not BUILD_ORDER:
            self.skipTest("the build's order was not given")
        program = [folder for folder in BUILD_ORDER if folder != "libhmi"]
        self.assertIn("libhmi", BUILD_ORDER)
        with tempfile.TemporaryDirectory() as root:
            files = {f"{folder}/Part.h": "#pragma once\n" for folder in BUILD_ORDER}
            files["libhmi/idl/Ux.thrift"] = "struct Ux {}\n"
            files["libhmi/connector/Link.cpp"] = "".join(f'#include "{folder}/Part.h"\n' for folder in program)
            write_tree(root, files)
            links = "".join(f"libhmi hmi {folder} zandor_{folder}\n" for folder in program)
            code, output = run_check(root, links, order=";".join(BUILD_ORDER), records="libhmi/idl")
            self.assertEqual(code, 1, output)
            for number, folder in enumerate(program, 1):
                self.assertIn(f"libhmi/connector/Link.cpp:{number}: includes {folder}/Part.h: {folder}/ is above libhmi/",
                              output)
                self.assertIn(f"hmi links zandor_{folder}: {folder}/ is above libhmi/", output)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    for argument in list(sys.argv[1:]):
        if argument.startswith("--folders="):
            sys.argv.remove(argument)
            BUILD_ORDER = [name for name in argument.split("=", 1)[1].replace(";", " ").split() if name]
        elif argument.startswith("--sealed="):
            sys.argv.remove(argument)
            BUILD_SEALED = argument.split("=", 1)[1]
    unittest.main()
