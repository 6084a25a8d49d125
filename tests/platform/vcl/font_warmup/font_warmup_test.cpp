#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/support/system_root.h"

namespace {

struct ProbeRun {
    int status = -1;
    std::string out;
};

ProbeRun RunProbe(const char* argument) {
    velquin::test::ScopedSystemRoot root;
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + VELQUIN_FONT_WARMUP_PROBE + "' " + argument;
    ProbeRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), int(buffer.size()), pipe)) run.out += buffer.data();
    run.status = ::pclose(pipe);
    return run;
}

// A program that ends as soon as it started leaves while the fonts' thread
// may still be inside Qt: the end of its start waits for that thread, so that
// no exit handler takes Qt's objects away from under it.
TEST(FontWarmUp, AProgramThatEndsRightAfterItsStartEndsCleanly) {
    for (int i = 0; i < 15; ++i) {
        const ProbeRun run = RunProbe("");
        EXPECT_EQ(run.status, 0) << "run " << i;
    }
}

// What a label measures while the fonts open beside is what it measures after.
TEST(FontWarmUp, ALabelMeasuredWhileTheFontsOpenMeasuresAsAfterwards) {
#if defined(__SANITIZE_THREAD__)
    // The two threads take turns in the font configuration under Qt's font
    // lock, which ThreadSanitizer cannot see (scripts/test.sh says why).
    GTEST_SKIP() << "Qt's font lock is not seen by ThreadSanitizer";
#endif
    const ProbeRun run = RunProbe("measure");
    ASSERT_EQ(run.status, 0);
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "beside %d %d\nafter %d %d", &w1, &h1, &w2, &h2), 4) << run.out;
    EXPECT_GT(w1, 0);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
}

}  // namespace
