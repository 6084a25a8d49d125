#include <gtest/gtest.h>

#include <string>

#include "platform/win/codepage.h"

namespace {

std::u16string Convert(UINT codePage, const std::string& bytes) {
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
    return out;
}

TEST(MultiByteToWideChar, AnsiIsWindows1252AndUtf8ReplacesBadBytes) {
    EXPECT_EQ(Convert(CP_ACP, "a\x80\x81\x9F\xA9\xFF"), u"a\u20AC\u0081\u0178\u00A9\u00FF");
    EXPECT_EQ(Convert(CP_UTF8, "a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\U0001F600");
    EXPECT_EQ(Convert(CP_UTF8, "a\xE9z"), u"a\uFFFDz");
}

TEST(MultiByteToWideChar, SizesTerminatorsAndBadArguments) {
    char16_t buf[4];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, buf, 4), 4);
    EXPECT_EQ(buf[3], u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", 4, buf, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(1251, 0, "a", 1, buf, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, buf, 4), 0);
}

}  // namespace
