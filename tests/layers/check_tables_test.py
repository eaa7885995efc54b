#!/usr/bin/env python3
"""scripts/check-tables over small scratch projects configured by the real CMake: the guest layer owns the
error text, the PICA layer owns the register ids and the texture format sizes, and each case adds a file
that keeps a second copy of one of them (or only looks like one); the check must pass or fail naming the
file, its line and the owner.

Usage: check_tables_test.py CHECK_TABLES_SCRIPT CMAKE_COMMAND
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None
CMAKE = None

BASE_CMAKE = """\
cmake_minimum_required(VERSION 3.25)
project(scratch CXX)
add_library(wexor_guest STATIC runtime/guest/Guest.cpp runtime/guest/common/ErrorText.h)
add_library(wexor_pica STATIC runtime/pica/Pica.cpp runtime/pica/decoding/WexorPicaRegisters.h
  runtime/pica/decoding/PicaTextureFormats.h)
add_library(user STATIC user/User.cpp)
add_library(engine STATIC engine/Engine.cpp)
target_link_libraries(wexor_pica PUBLIC wexor_guest)
target_link_libraries(user PUBLIC wexor_pica)
foreach(layer wexor_guest wexor_pica user engine)
  target_include_directories(${layer} PUBLIC "${CMAKE_SOURCE_DIR}")
endforeach()
"""

BASE_FILES = {
    "runtime/guest/Guest.cpp": "int Guest() { return 1; }\n",
    "runtime/guest/common/ErrorText.h":
        "#pragma once\n#include <string>\ninline bool Fail(std::string* error, const char* m) { return false; }\n",
    "runtime/pica/Pica.cpp": "int Pica() { return 1; }\n",
    "runtime/pica/decoding/WexorPicaRegisters.h":
        "#pragma once\n#include <array>\n#include <cstdint>\n"
        "inline constexpr std::uint16_t kTextureUnitConfig = 0x080;\n"
        "inline constexpr std::array<std::uint16_t, 3> kTextureSize = {0x082, 0x092, 0x09A};\n",
    "runtime/pica/decoding/PicaTextureFormats.h":
        "#pragma once\n#include <array>\n#include <cstdint>\n"
        "inline constexpr std::array<std::uint8_t, 14> kNibbles = {8, 6, 4, 4, 4, 4, 4, 2, 2, 2, 1, 1, 1, 2};\n",
    "user/User.cpp": "int User() { return 1; }\n",
    "engine/Engine.cpp": "int Engine() { return 1; }\n",
}


class CheckTablesTest(unittest.TestCase):
    def run_check(self, overrides):
        with tempfile.TemporaryDirectory() as root:
            source = os.path.join(root, "source")
            build = os.path.join(root, "build")
            for path, text in {**BASE_FILES, "CMakeLists.txt": BASE_CMAKE, **overrides}.items():
                full = os.path.join(source, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as stream:
                    stream.write(text)
            os.makedirs(os.path.join(build, ".cmake", "api", "v1", "query"))
            open(os.path.join(build, ".cmake", "api", "v1", "query", "codemodel-v2"), "w").close()
            subprocess.run([CMAKE, "-S", source, "-B", build, "-G", "Ninja"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            result = subprocess.run([sys.executable, CHECK, build], capture_output=True, text=True, timeout=120)
        return result.returncode, result.stdout + result.stderr

    def test_copies_and_look_alikes(self):
        fail = "#include <string>\nnamespace {\nbool Fail(std::string* error, const char* m) { return false; }\n}\n"
        set_error = "#include <string>\nstatic void SetError(std::string* error, std::string m) {}\n"
        # (case, files replaced, expected exit code, texts the output must hold)
        cases = [
            ("the owners alone", {}, 0, ["every known table is defined once"]),
            ("a nibble table copied", {"user/User.cpp": "#include <array>\n\nconstexpr std::array<int, 14> k = "
                                                         "{8, 6, 4, 4, 4, 4, 4, 2, 2, 2, 1, 1, 1, 2};\n"},
             1, ["user/User.cpp:3: a copy of the PICA texture format sizes"]),
            ("a bits table copied", {"user/User.cpp": "int k[] = {32, 24, 16, 16, 16, 16, 16, 8, 8, 8, 4, 4, 4, 8};\n"},
             1, ["user/User.cpp:1: a copy of the PICA texture format sizes"]),
            ("a bytes table of the byte formats copied",
             {"user/User.cpp": "int k[] = {4, 3, 2, 2, 2, 2, 2, 1, 1, 1, 0, 0};\n"}, 1, ["user/User.cpp:1"]),
            ("a table only in a comment", {"user/User.cpp": "// = {8, 6, 4, 4, 4, 4, 4, 2, 2, 2, 1, 1, 1, 2}\n"},
             0, ["defined once"]),
            ("another table of fourteen", {"user/User.cpp": "int k[] = {8, 6, 4, 4, 4, 4, 4, 2, 2, 3, 1, 1, 1, 2};\n"},
             0, ["defined once"]),
            ("a register id kept locally",
             {"user/User.cpp": "#include <cstdint>\nconstexpr std::uint32_t kUnitRegister = 0x080;\n"},
             1, ["user/User.cpp:2: kUnitRegister = 0x080 is a PICA register id named in "
                 "runtime/pica/decoding/WexorPicaRegisters.h"]),
            ("a register id of a unit table kept locally",
             {"user/User.cpp": "#include <cstdint>\nconstexpr std::uint16_t kRegSize1 = 0x092;\n"}, 1,
             ["kRegSize1 = 0x092"]),
            ("a register id taken by name",
             {"user/User.cpp": '#include "runtime/pica/decoding/WexorPicaRegisters.h"\n'
                               "constexpr std::uint32_t kUnitRegister = kTextureUnitConfig;\n"}, 0, ["defined once"]),
            ("the same number for something else",
             {"user/User.cpp": "#include <cstdint>\nconstexpr std::uint32_t kMask = 0x080;\n"}, 0, ["defined once"]),
            ("an unnamed register", {"user/User.cpp": "#include <cstdint>\nconstexpr std::uint32_t kReg = 0x0A9;\n"},
             0, ["defined once"]),
            ("a private Fail where the guest layer is linked", {"user/User.cpp": fail}, 1,
             ["user/User.cpp:3: a private Fail(std::string*, ...) where runtime/guest/common/ErrorText.h is linked"]),
            ("a private SetError where the guest layer is linked", {"user/User.cpp": set_error}, 1,
             ["user/User.cpp:2: a private SetError"]),
            ("a private Fail below the guest layer", {"engine/Engine.cpp": fail}, 0, ["defined once"]),
        ]
        for name, overrides, code, texts in cases:
            with self.subTest(name):
                returncode, output = self.run_check(overrides)
                self.assertEqual(returncode, code, output)
                for text in texts:
                    self.assertIn(text, output)


if __name__ == "__main__":
    CHECK, CMAKE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
