#include <gtest/gtest.h>
TEST(X11, Placeholder) { GTEST_SKIP(); }
