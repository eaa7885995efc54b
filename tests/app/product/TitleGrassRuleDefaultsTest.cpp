/*
 * Checks the title's built-in grass rules in two ways. The first test writes the rule document and
 * a Python script to a temporary folder, runs the script through a shell and judges its exit
 * status and output, which gives a reference computed outside the C++ code. The second test works
 * in process: it changes one returned document, fetches another and compares that with the
 * built-in text and a few known values. Without python3 the first test is skipped and the second
 * still runs.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/product/TitleGrassRuleDefaults.h"
#include "tests/vuri/support/TempDir.h"

namespace {

// The rules as decimals, checked by Python against the document: every number must be the exact double of
// the decimal's nearest single-precision value (struct's float round trip), every other field equal.
constexpr const char* kOracle = R"py(
import json, struct, sys
f = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]
rows = [
 (1,'Green',0,0.252,False,8,1,65,-0.15,256,256,'be15aff93dfdcd88',None),
 (2,'Green',0.759,0.836,True,1,1,48,0.5,128,128,'2321986eb9820c29',None),
 (3,'Green',0,0.572,False,8,1,48,0.5,256,256,'4b8941fd174516b0',None),
 (4,'Green',0.484,0.485,True,8,1,48,0.5,256,256,'0a29e93a3b0742b3',None),
 (5,'Green',0.498,0.499,True,8,1,48,0.5,256,128,'bd769b9ce136d73a',None),
 (6,'Green',0.503,0.504,True,8,1,48,0.5,128,128,'d13528cd4896c851',None),
 (8,'Green',0.35,0.459,False,1,1,48,0.5,256,256,'98d219f9acce7e31',None),
 (9,'Green',0.46,0.64,True,0.05,1,48,0.5,256,256,'cc0f3ad3756aa28b',None),
 (10,'Luminance',0.64,0.842,True,8,1,48,0.5,256,256,'7a41e65008d2ea50',None),
 (11,'Luminance',0.588,0.82,True,8,1,48,0.5,256,256,'abc341818083dec7',None),
 (12,'Luminance',0.583,0.66,True,2.03,1,48,0.5,256,256,'a580b32083237f97',None),
 (13,'Green',0.501,0.612,False,3.63,1,48,0.5,256,256,'887ffba709e21b96',None),
 (14,'Green',0.654,0.936,True,0.05,1,48,0.5,256,128,'fa7cfd29f3dcdaba',None),
 (15,'Green',0.502,0.614,False,8,1,48,0.5,128,256,'c62b9d278e8bd285',None),
 (16,'Blue',0.823,0.824,True,0.05,1,48,0.5,128,256,'a35e3fe6f83ca9c2',None),
 (17,'Green',0.438,0.439,False,3.66,1,48,0.5,128,128,'d19ab95b18fb3495',None),
 (18,'Green',0.735,0.833,True,8,1,48,0.5,128,128,'a475bf5c5bbd4ff8',None),
 (19,'Green',0.455,1,True,0.05,1,48,0.5,128,128,'4e80b26cfb20ea87',None),
 (20,'Luminance',0.573,0.626,True,0.05,0.566,48,0.5,256,256,'72471d7a6540e0cc',None),
 (21,'Luminance',0.655,0.656,True,8,1,48,0.5,256,256,'c09d75caf61cc19c',None),
 (22,'Blue',0.859,0.86,True,8,1,48,0.5,256,256,'62d5ae1053b31e2e',None),
 (23,'Green',0.527,0.557,False,8,1,48,0.5,256,256,'7e5075b79d5c5dcd',None),
 (24,'Green',0,0.588,False,8,1,48,0.5,256,128,'86f3d2415641fc84',None),
 (25,'Luminance',0.647,0.8,True,2.04,1,48,0.5,256,128,'14dd64ec10e5bbd6',[[0.5,0.0,1.0,0.5]]),
 (7,'Green',0.355,0.467,True,8,1,48,0.5,256,256,'8bbe4b35b0af27a9',None),
]
doc = json.load(open(sys.argv[1]))
assert sorted(doc) == ['Masks', 'Sources'] and doc['Masks'] == [], 'members'
assert len(doc['Sources']) == len(rows), 'rule count'
for rule, (rid, ch, ib, iw, inv, rexp, ow, slope, off, w, h, hsh, rects) in zip(doc['Sources'], rows):
    want = {'RuleId': rid, 'Channel': ch, 'InputBlack': f(ib), 'InputWhite': f(iw), 'OutputBlack': 0.0,
            'OutputWhite': f(ow), 'ResponseExponent': f(rexp), 'MaximumSlopeDegrees': f(slope),
            'NormalOffset': f(off), 'Invert': inv, 'Wrap': 'Material',
            'ActiveRects': None if rects is None else [[f(v) for v in r] for r in rects],
            'Target': {'AssetName': '', 'Width': w, 'Height': h, 'MapperSlotMask': 7, 'Rgba8Hash': hsh}}
    for key in want:
        assert type(rule[key]) is type(want[key]) or isinstance(want[key], float), (rid, key, 'type')
        assert rule[key] == want[key], (rid, key, rule[key], want[key])
    assert sorted(rule) == sorted(want), (rid, 'keys')
print('ok')
)py";

// The script packs each decimal into four bytes and unpacks it again, which yields the nearest
// single-precision value widened to a double. Numbers are then compared without tolerance, so a
// rule stored as the plain double 0.252 would fail.
TEST(TitleGrassRuleDefaults, RulesAreTheSinglePrecisionValues) {
    vuri_test::TempDir folder;
    const std::string document = folder.File("rules.json");
    const std::string oracle = folder.File("oracle.py");
    // The dump prints doubles with enough digits to read back unchanged, so passing through text
    // does not disturb the exact comparison.
    vuri_test::WriteFile(document, WexorNativeGame::WexorTitleGrassRuleDefaults().dump());
    vuri_test::WriteFile(oracle, kOracle);
    // Standard error is merged into the pipe so that a failed Python assertion, with its rule id
    // and key, appears in the test output. The shell's message about a missing python3 arrives the
    // same way.
    FILE* pipe = popen(("python3 " + oracle + " " + document + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char line[512];
    // A line longer than 511 characters arrives in several pieces, and appending them restores it.
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        output += line;
    }
    const int status = pclose(pipe);
    // A failing script also gives a non-zero status, so the message text is what separates a
    // missing interpreter from wrong rules.
    if (status != 0 && output.find("not found") != std::string::npos) {
        GTEST_SKIP() << "python3 is not available";
    }
    EXPECT_EQ(status, 0);
    // The script prints ok after its last assertion, so this also shows that it ran to the end and
    // printed nothing else, such as a warning.
    EXPECT_EQ(output, "ok\n");
}

TEST(TitleGrassRuleDefaults, EachCallGivesANewDocumentOfTheBuiltInText) {
    nlohmann::json first = WexorNativeGame::WexorTitleGrassRuleDefaults();
    // Emptying the first document would show in the second if both calls shared one object.
    first["Sources"].clear();
    const nlohmann::json second = WexorNativeGame::WexorTitleGrassRuleDefaults();
    // This has to hold before the element at index 24 is read below.
    ASSERT_EQ(second["Sources"].size(), 25u);
    // The built-in text nests the rules under Grass, while the returned document has Sources at
    // its top level.
    EXPECT_EQ(second["Sources"], nlohmann::json::parse(WexorNativeGame::WexorTitleGrassRuleText())["Grass"]["Sources"]);
    // The list is not ordered by id: rule 7 comes last, after rule 25, and the script's rows
    // follow the same order.
    EXPECT_EQ(second["Sources"][24]["RuleId"], 7);
    // These are the single-precision neighbours of 0.252 and -0.15 written as doubles, so this
    // part of the check does not depend on Python.
    EXPECT_EQ(second["Sources"][0]["InputWhite"].get<double>(), 0.25200000405311584);
    EXPECT_EQ(second["Sources"][0]["NormalOffset"].get<double>(), -0.15000000596046448);
}

}  // namespace
