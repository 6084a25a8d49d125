// The four slider conversions on the bars of the panels.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "app/core/slider.h"

namespace {

// The number of steps is given by name: a position or a step in its place,
// or the arguments in another order, does not compile.
template <class Track>
concept BracedFromThreeInts = requires { Track{1, 2, 3}; };
static_assert(!BracedFromThreeInts<SliderTrack>);
static_assert(!std::is_convertible_v<int, SliderParts>);
static_assert(!std::is_invocable_v<decltype(ThumbPos_To_Step), int, int, int, int>);
static_assert(!std::is_invocable_v<decltype(Step_To_ThumbPos), int, SliderTrack>);

struct Row {
    int in, out;
};

void Check(int (*f)(const SliderTrack&, int), int minimum, int maximum, int parts, const std::vector<Row>& rows) {
    for (const Row& r : rows)
        EXPECT_EQ(f({minimum, maximum, SliderParts(parts)}, r.in), r.out)
            << minimum << ".." << maximum << "/" << parts << " at " << r.in;
}

TEST(Slider, ForwardBar) {
    Check(ThumbPos_To_Step, 10, 110, 10, {{9, 0}, {10, 0}, {11, 0}, {59, 4}, {60, 5}, {109, 9}, {110, 10}, {115, 10}});
    Check(Step_To_ThumbPos, 10, 110, 10, {{0, 10}, {5, 60}, {10, 110}});
}

TEST(Slider, ReversedBar) {
    Check(ThumbPos_To_Step_Reverse, 110, 10, 10,
          {{120, 0}, {110, 0}, {109, 0}, {59, 5}, {60, 5}, {11, 9}, {10, 10}, {5, 10}});
    Check(Step_To_ThumbPos_Reverse, 110, 10, 10, {{0, 110}, {5, 60}, {10, 10}});
}

// A width of 33.333332 in single precision: a step's own position converts
// back to the step below, and the reversed bar never reaches its end.
TEST(Slider, ThirdsInSinglePrecision) {
    Check(ThumbPos_To_Step, 0, 100, 3, {{33, 0}, {34, 1}, {66, 1}, {67, 2}});
    Check(Step_To_ThumbPos, 0, 100, 3, {{0, 0}, {1, 33}, {2, 66}, {3, 100}});
    Check(ThumbPos_To_Step_Reverse, 100, 0, 3, {{67, 0}, {66, 1}, {34, 1}, {33, 2}});
    Check(Step_To_ThumbPos_Reverse, 100, 0, 3, {{0, 100}, {1, 67}, {2, 34}, {3, 1}});
}

TEST(Slider, DegenerateAndWrongWayBarsGiveOnlyTheEnds) {
    Check(ThumbPos_To_Step, 50, 50, 4, {{49, 0}, {50, 0}, {51, 4}});
    Check(ThumbPos_To_Step_Reverse, 50, 50, 4, {{51, 0}, {50, 0}, {49, 4}});
    for (int pos = -20; pos <= 140; pos += 7) {
        const int a = ThumbPos_To_Step({110, 10, SliderParts(10)}, pos);
        const int b = ThumbPos_To_Step_Reverse({10, 110, SliderParts(10)}, pos);
        EXPECT_TRUE(a == 0 || a == 10) << pos;
        EXPECT_TRUE(b == 0 || b == 10) << pos;
    }
    // Steps outside the bar are not clamped.
    Check(Step_To_ThumbPos, 10, 110, 10, {{-1, 0}, {11, 120}});
}

}  // namespace
