#!/usr/bin/env python3
"""scripts/check-layers over small scratch projects configured by the real CMake: each case lays out a
few targets, configures them and runs the check, which must pass or fail naming the file and the include.

Usage: check_layers_test.py CHECK_LAYERS_SCRIPT CMAKE_COMMAND
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = None
CMAKE = None

# The scratch project: three layers low < mid < high, each a folder with a header and a source; every
# case adds lines to the CMakeLists.txt and may rewrite files.
BASE_CMAKE = """\
cmake_minimum_required(VERSION 3.25)
project(scratch CXX)
add_library(low STATIC low/Low.cpp low/Low.h)
add_library(mid STATIC mid/Mid.cpp mid/Mid.h)
add_library(high STATIC high/High.cpp high/High.h)
foreach(layer low mid high)
  target_include_directories(${layer} PUBLIC "${CMAKE_SOURCE_DIR}")
endforeach()
"""


def layer_files(name, includes=()):
    lines = "".join(f'#include "{include}"\n' for include in includes)
    return {
        f"{name}/{name.capitalize()}.h": "#pragma once\n" + lines + f"inline int {name.capitalize()}() {{ return 1; }}\n",
        f"{name}/{name.capitalize()}.cpp": f'#include "{name}/{name.capitalize()}.h"\n',
    }


class CheckLayersTest(unittest.TestCase):
    def run_check(self, cmake_lines, overrides=None):
        files = {}
        for layer in ("low", "mid", "high"):
            files.update(layer_files(layer))
        files.update(overrides or {})
        files["CMakeLists.txt"] = BASE_CMAKE + textwrap.dedent(cmake_lines)
        with tempfile.TemporaryDirectory() as root:
            source = os.path.join(root, "source")
            build = os.path.join(root, "build")
            for path, text in files.items():
                full = os.path.join(source, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as stream:
                    stream.write(text)
            subprocess.run([CMAKE, "-S", source, "-B", build, "-G", "Ninja"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            result = subprocess.run([sys.executable, CHECK, build], capture_output=True, text=True, timeout=120)
        return result.returncode, result.stdout + result.stderr

    def test_links_and_faults(self):
        # (case, CMake lines, files replaced, expected exit code, texts the output must hold)
        cases = [
            ("an include of a linked layer", "target_link_libraries(mid PUBLIC low)\n",
             layer_files("mid", ["low/Low.h"]), 0, ["every include resolves"]),
            ("an include through a link of a link",
             "target_link_libraries(mid PUBLIC low)\ntarget_link_libraries(high PUBLIC mid)\n",
             layer_files("high", ["low/Low.h"]), 0, ["every include resolves"]),
            ("a source including upward", "target_link_libraries(mid PUBLIC low)\n",
             {"low/Low.cpp": '#include "low/Low.h"\n#include "mid/Mid.h"\n'}, 1,
             ['low/Low.cpp includes "mid/Mid.h" of mid, which low does not link']),
            ("a header including upward", "target_link_libraries(mid PUBLIC low)\n",
             layer_files("low", ["high/High.h"]), 1,
             ['low/Low.h includes "high/High.h" of high, which low does not link']),
            ("a build order is no link", "add_dependencies(high low)\n", layer_files("high", ["low/Low.h"]), 1,
             ['high/High.h includes "low/Low.h" of low, which high does not link']),
            ("a header no target lists", "",
             {"low/Loose.h": "#pragma once\n", "low/Low.cpp": '#include "low/Loose.h"\n'}, 1,
             ["low/Loose.h (included by low/Low.cpp) belongs to no target"]),
            ("layers including each other, linked both ways",
             "target_link_libraries(low PUBLIC mid)\ntarget_link_libraries(mid PUBLIC low)\n",
             {**layer_files("low", ["mid/Mid.h"]), **layer_files("mid", ["low/Low.h"])}, 1,
             ["does not link"]),
            ("a header-only layer below both",
             "add_library(records INTERFACE records/Record.h)\n"
             "target_include_directories(records INTERFACE \"${CMAKE_SOURCE_DIR}\")\n"
             "target_link_libraries(low PUBLIC records)\n",
             {"records/Record.h": "#pragma once\n", **layer_files("low", ["records/Record.h"])}, 0,
             ["every include resolves"]),
            ("a header-only layer including upward",
             "add_library(records INTERFACE records/Record.h)\n"
             "target_include_directories(records INTERFACE \"${CMAKE_SOURCE_DIR}\")\n"
             "target_link_libraries(low PUBLIC records)\n",
             {"records/Record.h": '#pragma once\n#include "mid/Mid.h"\n', **layer_files("low", ["records/Record.h"])},
             1, ['records/Record.h includes "mid/Mid.h" of mid, which records does not link']),
            ("a header-only layer not linked",
             "add_library(records INTERFACE records/Record.h)\n",
             {"records/Record.h": "#pragma once\n", **layer_files("mid", ["records/Record.h"])}, 1,
             ['mid/Mid.h includes "records/Record.h" of records, which mid does not link']),
            ("headers outside the source tree are no layer's", "",
             {"low/Low.cpp": '#include <vector>\n#include "low/Low.h"\n#include "missing/Elsewhere.h"\n'}, 0,
             ["every include resolves"]),
        ]
        for name, cmake_lines, overrides, code, texts in cases:
            with self.subTest(name):
                returncode, output = self.run_check(cmake_lines, overrides)
                self.assertEqual(returncode, code, output)
                for text in texts:
                    self.assertIn(text, output)

    def test_sources_only_executables_compile_are_shared_freely(self):
        # Test binaries share support files by compiling them; nobody can link an executable, so an
        # include of such a file is no layer's. A loadable module is compiled against headers it
        # resolves at load time, so it is not held to its links either.
        lines = ("add_executable(first_tests tests/First.cpp tests/Support.h)\n"
                 "add_executable(second_tests tests/Second.cpp)\n"
                 "target_include_directories(second_tests PRIVATE \"${CMAKE_SOURCE_DIR}\")\n"
                 "add_library(plugin MODULE plugin/Plugin.cpp)\n"
                 "target_include_directories(plugin PRIVATE \"${CMAKE_SOURCE_DIR}\")\n")
        files = {"tests/First.cpp": "int main() { return 0; }\n", "tests/Support.h": "#pragma once\n",
                 "tests/Second.cpp": '#include "tests/Support.h"\nint main() { return 0; }\n',
                 "plugin/Plugin.cpp": '#include "high/High.h"\n'}
        returncode, output = self.run_check(lines, files)
        self.assertEqual(returncode, 0, output)

        returncode, output = self.run_check(lines.replace("second_tests tests/Second.cpp",
                                                          "second_tests tests/Second.cpp high/Uses.cpp"),
                                            {**files, "high/Uses.cpp": '#include "mid/Mid.h"\n'})
        self.assertEqual(returncode, 1, output)
        self.assertIn('high/Uses.cpp includes "mid/Mid.h" of mid, which second_tests does not link', output)


if __name__ == "__main__":
    CHECK, CMAKE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
