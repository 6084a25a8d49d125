// What a big settings file costs: a lookup does not walk its section, and a
// loaded document holds its file in a few times its size.
#include <gtest/gtest.h>
#include <malloc.h>

#include "settings_test_util.h"
#include "shared/settings/ini_detail.h"

namespace {

using settings_test::IniProbe;

class IniScale : public settings_test::SettingsTest {};

std::u16string Wide(const std::string& text) { return win::FromUtf8(text); }

// Adds the bytes in use inside the heap's arenas to those in blocks mapped on their own. glibc
// maps large blocks separately, so without hblkhd a buffer of several megabytes, which is what the
// last test has to weigh, would be missing from the sum.
std::size_t HeapInUse() {
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

TEST_F(IniScale, EveryKeyOfALongSectionIsFoundWithoutWalkingIt) {
    constexpr int kKeys = 20000;
    std::string text = "[AUDIO_VID_PID]\r\n";
    for (int i = 0; i < kKeys; ++i) text += "k" + std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
    REGINI_MGR::CIniMgr ini;
    ASSERT_EQ(ini.Load_File(Put("long.ini", text)), 0);
    std::vector<std::u16string> keys;
    ini.Get_SectionKeys(u"AUDIO_VID_PID", keys);
    ASSERT_EQ(keys.size(), std::size_t(kKeys));
    std::uint64_t& compared = REGINI_MGR::detail::KeyComparisons();
    // Only the growth of the counter is judged, so comparisons made by the load and by
    // Get_SectionKeys do not count. The 20,001 reads below may make fewer than 80,000 comparisons
    // together, about four each.
    const std::uint64_t before = compared;
    // Get_SectionKeys has to give the keys in file order for this to hold: keys[i] is paired with
    // the value v followed by i.
    for (int i = 0; i < kKeys; ++i) ASSERT_EQ(ini.Read_Value(u"AUDIO_VID_PID", keys[i]), Wide("v" + std::to_string(i)));
    // A missing key is the worst case for a walk, which would pass all 20,000 keys; it shares the
    // same budget.
    EXPECT_EQ(ini.Read_Value(u"AUDIO_VID_PID", u"missing"), u"");
    // Walking the section would compare some 200 million keys.
    EXPECT_LT(compared - before, 4u * kKeys);
}

// The same document, once short and once with many keys and sections more:
// the hashed lookups answer as the walk does, repeated names and written
// values included.
TEST_F(IniScale, ALongDocumentAnswersAsAShortOne) {
    // The awkward shapes in one text: an indented key, a space before the equals sign, a repeated
    // key, and a section [S] that opens twice with only2 under its second header.
    const std::string head =
        "[S]\r\n"
        "  lead=1\r\n"
        "k = v\r\n"
        "dup=first\r\n"
        "dup=second\r\n"
        "text=old\r\n"
        "[T]\r\n"
        "t=1\r\n"
        "[S]\r\n"
        "only2=x\r\n";
    std::string filler;
    for (int i = 0; i < 200; ++i) {
        filler += "[F" + std::to_string(i) + "]\r\n";
        for (int k = 0; k < 20; ++k) filler += "f" + std::to_string(k) + "=" + std::to_string(i) + "\r\n";
    }
    // These 500 keys go in at the end of the first [S], just before [T], so the section being read
    // grows as well as the document. The filler adds 200 more sections with 20 keys each.
    std::string pads;
    for (int k = 0; k < 500; ++k) pads += "pad" + std::to_string(k) + "=p\r\n";
    const std::size_t t = head.find("[T]");
    IniProbe shortDoc, longDoc;
    ASSERT_EQ(shortDoc.Load_File(Put("short.ini", head)), 0);
    ASSERT_EQ(longDoc.Load_File(Put("long.ini", head.substr(0, t) + pads + head.substr(t) + filler)), 0);
    // Both documents take the same writes before anything is read, so the comparison below also
    // covers lookups made after a write.
    for (IniProbe* doc : {&shortDoc, &longDoc}) {
        EXPECT_EQ(doc->Write_Value(u"S", u"text", u"new"), 0);
        EXPECT_EQ(doc->Write_Value(u"S", u"dup", u"third"), 0);
    }
    const struct {
        const char16_t *section, *key;
    } reads[] = {{u"S", u"lead"}, {u"S", u"  lead"}, {u"S", u"k "},    {u"S", u"k"},     {u"S", u"dup"},
                 {u"S", u"text"}, {u"S", u"only2"},  {u"T", u"t"},     {u"s", u"lead"},  {u"S", u""},
                 {u"X", u"lead"}, {u"S", u"missing"}};
    for (const auto& r : reads)
        EXPECT_EQ(longDoc.Read_Value(r.section, r.key), shortDoc.Read_Value(r.section, r.key))
            << win::ToUtf8(r.section) << "/" << win::ToUtf8(r.key);
    // The loop above only shows that the two documents agree, which two wrong answers could do as
    // well. These reads pin real values: the written one for the repeated key, and the very last
    // key of the filler.
    EXPECT_EQ(longDoc.Read_Value(u"S", u"dup"), u"third");
    EXPECT_EQ(longDoc.Read_Value(u"F199", u"f19"), u"199");
    // The written lines are what the file now holds.
    IniProbe reread;
    ASSERT_EQ(reread.Load_File(longDoc.Get_FileName()), 0);
    EXPECT_EQ(reread.Read_Value(u"S", u"text"), u"new");
    EXPECT_EQ(reread.Read_Value(u"S", u"dup"), u"third");
}

TEST_F(IniScale, ADocumentHoldsItsFileInAtMostFourTimesItsSize) {
    std::string lines;
    for (int i = 0; lines.size() < (8u << 20); ++i) {
        if (i % 1000 == 0) lines += "[Section" + std::to_string(i / 1000) + "]\r\n";
        lines += "Key_" + std::to_string(i) + "=value of line " + std::to_string(i) + ", some more text\r\n";
    }
    // The opposite shape to the many short lines: nearly all of the 8 MiB sits in one value, so a
    // spare copy of a single long string would show in the measurement.
    const std::string oneValue = "[S]\r\nbig=" + std::string(8u << 20, 'v') + "\r\n";
    const struct {
        const char* name;
        const std::string& text;
    } rows[] = {{"many-lines.ini", lines}, {"one-value.ini", oneValue}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::u16string name = Put(r.name, r.text);
        // Taken after the file is written and before the manager exists, so the text and the name
        // are already counted and the manager's own memory is not.
        const std::size_t before = HeapInUse();
        REGINI_MGR::CIniMgr ini;
        ASSERT_EQ(ini.Load_File(name), 0);
        const std::size_t held = HeapInUse() - before;
        // The lines are kept as UTF-16, so this ASCII text alone takes twice its file size; the
        // limit leaves about as much again for everything else.
        EXPECT_LE(held, 4 * r.text.size()) << held << " bytes held for a file of " << r.text.size();
        // Each file holds just one of the two keys, so one of these reads is expected to be empty;
        // the check fails only if both are.
        EXPECT_FALSE(ini.Read_Value(u"Section3", u"Key_3000").empty() && ini.Read_Value(u"S", u"big").empty());
    }
}

}  // namespace
