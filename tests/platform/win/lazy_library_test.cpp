#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "platform/win/lazy_library.h"

// Declared for the table only: no library defines it.
extern "C" int velquin_no_such_call(int);

namespace {

#define ZLIB_CALLS(X) X(zlibVersion) X(adler32)
VELQUIN_LAZY_TABLE(ZlibCalls, "libz.so.1", ZLIB_CALLS)

#define HALF_ZLIB_CALLS(X) X(zlibVersion) X(velquin_no_such_call)
VELQUIN_LAZY_TABLE(HalfZlibCalls, "libz.so.1", HALF_ZLIB_CALLS)

#define MISSING_LIBRARY_CALLS(X) X(adler32)
VELQUIN_LAZY_TABLE(MissingLibraryCalls, "libvelquin-no-such-library.so.0", MISSING_LIBRARY_CALLS)

TEST(LazyLibrary, ATableIsWholeOrNotThere) {
    const ZlibCalls* calls = LoadZlibCalls();
    ASSERT_NE(calls, nullptr);
    // The pointers are the library's own calls (the test itself does not link it).
    EXPECT_STREQ(calls->zlibVersion(), ZLIB_VERSION);
    const char text[] = "Wikipedia";
    EXPECT_EQ(calls->adler32(1, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))), 0x11E60398u);
    // Asked again, the table is the same one.
    EXPECT_EQ(LoadZlibCalls(), calls);

    // One missing call: nothing of the library is handed out.
    EXPECT_EQ(LoadHalfZlibCalls(), nullptr);
    win::LazyLibrary zlib("libz.so.1");
    EXPECT_EQ(zlib.Symbol("velquin_no_such_call"), nullptr);
    EXPECT_NE(zlib.Symbol("zlibVersion"), nullptr);

    EXPECT_EQ(LoadMissingLibraryCalls(), nullptr);
    win::LazyLibrary none("libvelquin-no-such-library.so.0");
    EXPECT_EQ(none.Symbol("adler32"), nullptr);
}

}  // namespace
