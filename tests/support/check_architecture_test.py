#!/usr/bin/env python3
"""tools/check-architecture on small scratch trees: a map that names only what is
there passes, and one that names a folder, a file, a class or a member function
the tree lacks fails with that name and its line, so that the check of the real map cannot pass by
reading nothing.

    check_architecture_test.py <tools/check-architecture>
"""
import os
import subprocess
import sys
import tempfile
import unittest

from check_test_tree import write_tree

CHECK = None
SOURCES = "low;top;tests"
FLOORS = "low;top"

# Beside every case: two floors and a test folder, each declaring classes.
BASE = {
    "low/NReal.h": "#pragma once\nnamespace NSpace {\nclass NReal : public NBase {\npublic:\n    void Do();\n};\n}\n",
    "low/NBase.h": "#pragma once\nclass NBase\n{\n};\n",
    "low/STATE.h": "#pragma once\nstruct STATE final {\n};\n",
    "low/idl/Records.thrift": "struct UxRecord {\n  1: string name\n}\n",
    "top/Template.h": "#pragma once\ntemplate <class T>\nclass NHolder : public NBase {};\n",
    "top/sub/Page.cpp": "// the page\n",
    "tests/PipeSource.h": "#pragma once\nclass PipeSource : public NBase {};\n",
}
# What every map holds besides its case's lines: the floors and one class.
HEAD = "The floors `low/` and `top/`; `NBase`.\n"

# name, files added to BASE (or replacing its own), the map's own lines, expected
# status, texts the output must hold
CASES = [
    ("what is there passes",
     {},
     "`NSpace::NReal`, `NReal::Do()`, `STATE`, `UxRecord`, `NHolder`, `PipeSource`, `top/sub/`,\n"
     "`top/sub/Page.cpp`, `std::thread`, `Execute()`, `make test`, `amqp://page_x`, `Layering.*`\n",
     0, ["the map holds"]),
    ("a class renamed away",
     {},
     "\nthe road passes `NGone` here\n",
     1, ["ARCHITECTURE.md:3: class NGone is declared nowhere"]),
    ("the class of a member function",
     {},
     "`NGone::Do()`\n",
     1, ["class NGone is declared nowhere"]),
    ("a qualified class whose namespace exists",
     {},
     "`NSpace::NMissing`\n",
     1, ["class NMissing is declared nowhere"]),
    ("an upper-case state name",
     {},
     "`OTHER_STATE`\n",
     1, ["class OTHER_STATE is declared nowhere"]),
    ("a class only declared ahead",
     {"top/Forward.h": "#pragma once\nclass NAhead;\nstruct NAlsoAhead;\n"},
     "`NAhead` `NAlsoAhead`\n",
     1, ["class NAhead is declared nowhere", "class NAlsoAhead is declared nowhere"]),
    ("an enum is no class",
     {"top/Colour.h": "#pragma once\nenum class NColour : int {\n    RED,\n};\n"},
     "`NColour`\n",
     1, ["class NColour is declared nowhere"]),
    ("a class told of in a comment only",
     {"top/Told.h": "#pragma once\n// class NTold : the one that went\n"},
     "`NTold`\n",
     1, ["class NTold is declared nowhere"]),
    ("a class outside the source folders",
     {"bench/NBench.h": "#pragma once\nclass NBench {};\n"},
     "`NBench`\n",
     1, ["class NBench is declared nowhere"]),
    ("a member function renamed away",
     {},
     "the cycle calls `NSpace::NReal::Done()`\n",
     1, ["ARCHITECTURE.md:2: member function NReal::Done() is declared neither in class NReal"]),
    ("a member function its base declares",
     {"low/NBase.h": "#pragma once\nclass NBase\n{\npublic:\n    virtual bool Inherited(int x) const;\n};\n"},
     "`NReal::Inherited()`\n",
     0, ["the map holds", "1 member functions named"]),
    ("a member function told of in a comment or a text only",
     {"low/NReal.h": "#pragma once\nclass NReal : public NBase {\n    // Said() went\n"
                     "    const char* mText = \"Told() { too\";\n    void Do(); /* Hinted() */\n};\n"},
     "`NReal::Said()` `NReal::Told()` `NReal::Hinted()` `NReal::Do()`\n",
     1, ["NReal::Said() is declared neither", "NReal::Told() is declared neither",
         "NReal::Hinted() is declared neither"]),
    ("a member function of another class in the same file",
     {"low/NReal.h": "#pragma once\nclass NReal : public NBase {\n};\nclass NOther {\n    void Elsewhere();\n};\n"},
     "`NReal::Elsewhere()`\n",
     1, ["NReal::Elsewhere() is declared neither"]),
    ("a folder the tree lacks",
     {},
     "`middle/`\n",
     1, ["folder middle/ is not in the tree"]),
    ("a file named as a folder",
     {},
     "`top/sub/Page.cpp/`\n",
     1, ["folder top/sub/Page.cpp/ is not in the tree"]),
    ("a file the tree lacks",
     {},
     "`top/sub/Gone.cpp`\n",
     1, ["file top/sub/Gone.cpp is not in the tree"]),
]


def run_check(root, text, floors=FLOORS):
    with open(os.path.join(root, "ARCHITECTURE.md"), "w", encoding="utf-8") as out:
        out.write(text)
    result = subprocess.run([sys.executable, CHECK, "--root", root, "--map", os.path.join(root, "ARCHITECTURE.md"),
                             "--sources", SOURCES, "--floors", floors],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


class CheckArchitecture(unittest.TestCase):
    def test_cases(self):
        for name, files, lines, status, texts in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, dict(BASE, **files))
                code, output = run_check(root, HEAD + lines)
                self.assertEqual(code, status, output)
                for text in texts:
                    self.assertIn(text, output)

    def test_every_missing_name_is_named_not_only_the_first(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, BASE)
            code, output = run_check(root, HEAD + "`NFirst`\n`gone/`\n`NSecond`\n")
            self.assertEqual(code, 1, output)
            for text in ("ARCHITECTURE.md:2: class NFirst", "ARCHITECTURE.md:3: folder gone/",
                         "ARCHITECTURE.md:4: class NSecond"):
                self.assertIn(text, output)

    def test_a_floor_the_map_leaves_out_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, BASE)
            code, output = run_check(root, "Only `low/` and `NBase`.\n")
            self.assertEqual(code, 1, output)
            self.assertIn("the floor top/ is not named", output)

    def test_a_map_that_names_nothing_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, BASE)
            code, output = run_check(root, "The floors low/ and top/, and NBase, without backticks.\n", floors="")
            self.assertEqual(code, 1, output)
            self.assertIn("names no class", output)
            self.assertIn("names no folder", output)

    def test_a_source_folder_the_tree_lacks_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, BASE)
            with open(os.path.join(root, "ARCHITECTURE.md"), "w", encoding="utf-8") as out:
                out.write(HEAD)
            result = subprocess.run([sys.executable, CHECK, "--root", root, "--map",
                                     os.path.join(root, "ARCHITECTURE.md"), "--sources", "low;middle"],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertEqual(result.returncode, 1, result.stdout)
            self.assertIn("middle", result.stdout)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
