// The key readers every feature manager reads its sections with.
#include <cmath>
#include <string>

#include "app/features/common/feature_mgr.h"
#include "tests/app/features/speaker/speaker_fixture.h"

using namespace speaker_test;

namespace {

// Every key of the file is a conversion case of its own: nothing, a blank before digits and
// letters after them, letters alone, a sign, an exponent, a number beyond 32 bits.
class FeatureKeyTest : public velquin::test::SystemRootTest {
protected:
    void SetUp() override {
        const fs::path file = Root() / "Keys.ini";
        WriteText(file,
                  "[S]\r\nEmpty=\r\nSpaced= 12abc\r\nLetters=abc\r\nSigned=-7\r\nPlus=+3\r\n"
                  "Float= -1.5e1x\r\nFraction=.25\r\nWide=99999999999\r\n");
        ASSERT_EQ(ini.Load_File(U(file)), 0);
    }
    REGINI_MGR::CIniMgr ini;
};

TEST_F(FeatureKeyTest, IntegerKeysFallBackOnlyWhenEmpty) {
    struct Case {
        const char16_t* section;
        const char16_t* key;
        int value;
    } const cases[] = {
        {u"S", u"Empty", 42},  {u"S", u"Missing", 42}, {u"None", u"Signed", 42}, {u"S", u"Spaced", 12},
        {u"S", u"Letters", 0}, {u"S", u"Signed", -7},  {u"S", u"Plus", 3},
    };
    // The fallback 42 differs from every parsed value, so a 0 for Letters proves that text without
    // digits is converted, not replaced.
    for (const Case& k : cases)
        EXPECT_EQ(FEATURE_MGR::Read_IntKey(&ini, k.section, k.key, 42), k.value) << win::ToUtf8(k.key);
    int a = 0, b = 0;
    FEATURE_MGR::Read_IntKeys(&ini, u"S", {{u"Signed", &a, 1}, {u"Empty", &b, 5}});
    EXPECT_EQ(a, -7);
    EXPECT_EQ(b, 5);
}

TEST_F(FeatureKeyTest, FloatKeysConvertAsTheRunTimeDoes) {
    struct Case {
        const char16_t* key;
        float value;
    } const cases[] = {
        {u"Empty", 2.5f}, {u"Missing", 2.5f}, {u"Float", -15.0f}, {u"Fraction", 0.25f}, {u"Letters", 0.0f},
        {u"Wide", 99999999999.0f},
    };
    // " -1.5e1x" skips the blank, reads -1.5 times 10 and stops at the x, giving -15. Wide has no
    // exact float, and EXPECT_FLOAT_EQ allows for that rounding.
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(FEATURE_MGR::Read_FloatKey(&ini, u"S", k.key, 2.5f), k.value) << win::ToUtf8(k.key);
}

}  // namespace
