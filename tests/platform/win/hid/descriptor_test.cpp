/*
 * Feeds stored fixtures and hand-written byte lists to a HID report descriptor parser and compares
 * the result with known figures. ParseReportDescriptor takes the bytes, optionally with a
 * top-level collection index and an error string, and its result is tested before use. Totals then
 * come from CapsOf, while details of single fields are read from the result's ValueCaps and
 * ReportIds, indexed by report type. The last tests turn to bad input, which must be refused or at
 * least handled without a crash.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/hid_descriptor.h"
#include "tests/support/sim_device.h"

namespace {

using velquin::test::ReadFixture;
using win::hid::ParseReportDescriptor;

// One fixture with what its parse must yield. page and usage belong to the top-level collection,
// itemPage to the data fields inside it; a reportId of 0 stands for a descriptor without report
// IDs. The byte lengths follow from the rest: 4 fields of 8 bits plus the ID byte give 5.
struct ShapeCase {
    const char* file;
    USAGE page, usage;
    USHORT inLength, outLength;
    UCHAR reportId;
    USHORT bitSize, inCount, outCount;
    USAGE itemPage;
};

// The three report shapes of the chip family, with and without report IDs:
// lengths count the report-ID byte even where there are no IDs.
TEST(HidDescriptor, ShapesGiveTheirCapsLengthsAndReportIds) {
    const ShapeCase cases[] = {
        {"vendor_5byte_noid.bin", 0x000C, 0x0001, 5, 5, 0, 8, 4, 4, 0xFF00},
        {"vendor_5byte_id2.bin", 0x000C, 0x0001, 5, 5, 2, 8, 4, 4, 0xFF00},
        {"vendor_4byte_id1.bin", 0x0001, 0x0080, 4, 4, 1, 8, 3, 3, 0xFF00},
        {"vendor_8byte_id1.bin", 0x000C, 0x0001, 8, 8, 1, 8, 7, 7, 0xFF00},
        {"vendor_8byte_noid.bin", 0x0001, 0x0080, 8, 8, 0, 8, 7, 7, 0x0001},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.file);
        auto bytes = ReadFixture(c.file);
        ASSERT_FALSE(bytes.empty());
        std::string error;
        auto d = ParseReportDescriptor(bytes, 0, &error);
        ASSERT_TRUE(d) << error;
        HIDP_CAPS caps = win::hid::CapsOf(*d);
        EXPECT_EQ(caps.UsagePage, c.page);
        EXPECT_EQ(caps.Usage, c.usage);
        EXPECT_EQ(caps.InputReportByteLength, c.inLength);
        EXPECT_EQ(caps.OutputReportByteLength, c.outLength);
        // A report type the descriptor lacks has length 0, not 1: the ID byte is added only where
        // a report exists.
        EXPECT_EQ(caps.FeatureReportByteLength, 0);
        EXPECT_EQ(caps.NumberInputValueCaps, 1);
        EXPECT_EQ(caps.NumberOutputValueCaps, 1);
        EXPECT_EQ(caps.NumberFeatureValueCaps, 0);
        EXPECT_EQ(caps.NumberInputButtonCaps, 0);
        EXPECT_EQ(caps.NumberLinkCollectionNodes, 1);
        ASSERT_EQ(d->ValueCaps[HidP_Input].size(), 1u);
        ASSERT_EQ(d->ValueCaps[HidP_Output].size(), 1u);
        const HIDP_VALUE_CAPS& in = d->ValueCaps[HidP_Input][0];
        const HIDP_VALUE_CAPS& out = d->ValueCaps[HidP_Output][0];
        EXPECT_EQ(in.ReportID, c.reportId);
        EXPECT_EQ(out.ReportID, c.reportId);
        EXPECT_EQ(in.BitSize, c.bitSize);
        EXPECT_EQ(in.ReportCount, c.inCount);
        EXPECT_EQ(out.ReportCount, c.outCount);
        EXPECT_EQ(in.UsagePage, c.itemPage);
        EXPECT_EQ(in.LinkUsagePage, c.page);
        EXPECT_EQ(in.LinkUsage, c.usage);
        EXPECT_EQ(d->UsesReportIds, c.reportId != 0);
        // Without report IDs the list is {0}, not empty.
        EXPECT_EQ(d->ReportIds[HidP_Output], std::vector<UCHAR>{c.reportId});
    }
}

TEST(HidDescriptor, SignedLogicalRangesAndPerItemUsages) {
    auto d = ParseReportDescriptor(ReadFixture("vendor_8byte_noid.bin"));
    ASSERT_TRUE(d);
    const HIDP_VALUE_CAPS& in = d->ValueCaps[HidP_Input][0];
    const HIDP_VALUE_CAPS& out = d->ValueCaps[HidP_Output][0];
    // Usages apply to one main item only, so the input's 3 must not carry over to the output,
    // which has its own 4.
    EXPECT_EQ(in.NotRange.Usage, 3);
    EXPECT_EQ(in.LogicalMin, 0);
    // Logical limits are signed at the width they are written in: a one-byte FF would read as -1,
    // so 255 needs the two-byte form.
    EXPECT_EQ(in.LogicalMax, 255);  // 26 FF 00
    EXPECT_EQ(out.NotRange.Usage, 4);
    EXPECT_EQ(out.LogicalMin, -128);
    EXPECT_EQ(out.LogicalMax, 127);
}

// One-bit keys are buttons, not values; padding still counts toward the
// report's length, and the longest report of a type sets the length.
TEST(HidDescriptor, ButtonsAndPaddingBesideAVendorReport) {
    auto d = ParseReportDescriptor(ReadFixture("headset_keys_and_vendor.bin"));
    ASSERT_TRUE(d);
    HIDP_CAPS caps = win::hid::CapsOf(*d);
    EXPECT_EQ(caps.UsagePage, 0x000C);
    EXPECT_EQ(caps.Usage, 0x0001);
    EXPECT_EQ(caps.InputReportByteLength, 8);  // ID 2: 7 bytes + ID; ID 1 is only 1 + 1
    EXPECT_EQ(caps.OutputReportByteLength, 8);
    EXPECT_EQ(caps.NumberInputButtonCaps, 1);
    EXPECT_EQ(caps.NumberInputValueCaps, 1);
    EXPECT_EQ(caps.NumberOutputValueCaps, 1);
    EXPECT_EQ(d->ValueCaps[HidP_Input][0].ReportID, 2);
    // The outer parentheses keep the macro from splitting its arguments at the comma in {1, 2}.
    EXPECT_EQ(d->ReportIds[HidP_Input], (std::vector<UCHAR>{1, 2}));
    EXPECT_EQ(d->ReportIds[HidP_Output], std::vector<UCHAR>{2});
}

TEST(HidDescriptor, EachTopLevelCollectionIsItsOwnInterface) {
    auto bytes = ReadFixture("two_collections.bin");
    EXPECT_EQ(win::hid::TopLevelCollectionCount(bytes), 2);
    auto first = ParseReportDescriptor(bytes, 0);
    auto second = ParseReportDescriptor(bytes, 1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    HIDP_CAPS a = win::hid::CapsOf(*first), b = win::hid::CapsOf(*second);
    EXPECT_EQ(a.UsagePage, 0x000C);
    EXPECT_EQ(a.InputReportByteLength, 2);
    EXPECT_EQ(a.OutputReportByteLength, 0);
    EXPECT_EQ(a.NumberInputValueCaps, 0);
    EXPECT_EQ(b.UsagePage, 0xFF00);
    EXPECT_EQ(b.Usage, 0x0001);
    EXPECT_EQ(b.InputReportByteLength, 5);
    EXPECT_EQ(b.OutputReportByteLength, 5);
    EXPECT_EQ(second->ValueCaps[HidP_Output][0].ReportID, 3);
    EXPECT_FALSE(ParseReportDescriptor(bytes, 2));
}

TEST(HidDescriptor, NestedCollectionsAndRangesAndExtendedUsages) {
    const std::vector<std::uint8_t> bytes = {
        0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,        // Consumer Control
        0x09, 0x05, 0xA1, 0x02,                    // Logical collection, usage 5
        0x19, 0x10, 0x29, 0x13,                    // usages 0x10-0x13
        0x15, 0x00, 0x25, 0x0F, 0x75, 0x04, 0x95, 0x04, 0x81, 0x02,
        0xC0,
        0x0B, 0x07, 0x00, 0x00, 0xFF,              // usage 0xFF00:0007 in one item
        0x75, 0x08, 0x95, 0x01, 0xB1, 0x02,        // feature
        0xC0,
    };
    auto d = ParseReportDescriptor(bytes);
    ASSERT_TRUE(d);
    HIDP_CAPS caps = win::hid::CapsOf(*d);
    EXPECT_EQ(caps.NumberLinkCollectionNodes, 2);
    // Four 4-bit fields make 16 bits, so 2 bytes plus the ID byte give 3. The feature report is
    // one 8-bit field plus that byte, so 2.
    EXPECT_EQ(caps.InputReportByteLength, 3);
    EXPECT_EQ(caps.FeatureReportByteLength, 2);
    ASSERT_EQ(d->ValueCaps[HidP_Input].size(), 1u);
    const HIDP_VALUE_CAPS& r = d->ValueCaps[HidP_Input][0];
    // Usage minimum 0x10 and maximum 0x13 cover the four fields as one entry, so Range is the
    // valid half of the union here, and NotRange for the single usage below.
    EXPECT_TRUE(r.IsRange);
    EXPECT_EQ(r.Range.UsageMin, 0x10);
    EXPECT_EQ(r.Range.UsageMax, 0x13);
    EXPECT_EQ(r.LinkCollection, 1);
    EXPECT_EQ(r.LinkUsage, 5);
    ASSERT_EQ(d->ValueCaps[HidP_Feature].size(), 1u);
    // A four-byte usage carries its page in the upper half: 07 00 00 FF is 0xFF000007, page 0xFF00
    // and usage 7. It overrides the current page 0x0C for this item.
    EXPECT_EQ(d->ValueCaps[HidP_Feature][0].UsagePage, 0xFF00);
    EXPECT_EQ(d->ValueCaps[HidP_Feature][0].NotRange.Usage, 7);
    EXPECT_EQ(d->ValueCaps[HidP_Feature][0].LinkCollection, 0);
}

TEST(HidDescriptor, MalformedDescriptorsAreRefused) {
    // In the long item, 05 announces five data bytes but only one follows the tag. The last row's
    // product is 4294836225 bits, about 537 million bytes, far above the 65535 a USHORT length can
    // hold.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},                                  // nothing
        {0x05, 0x01},                        // no collection
        {0x05, 0x01, 0x09, 0x80, 0xA1},      // item cut short
        {0x05, 0x01, 0x09, 0x80, 0xA1, 0x01},  // never closed
        {0xC0},                              // closes nothing
        {0x05, 0x01, 0xA1, 0x01, 0x85, 0x00, 0xC0},  // report ID 0
        {0x05, 0x01, 0xA1, 0x01, 0xB4, 0xC0},        // pop without push
        {0xFE, 0x05, 0x00, 0x01},            // long item cut short
        // 0xFFFF fields of 0xFFFF bits: no 16-bit length holds the report.
        {0x05, 0x01, 0xA1, 0x01, 0x76, 0xFF, 0xFF, 0x96, 0xFF, 0xFF, 0x81, 0x02, 0xC0},
    };
    for (const auto& b : bad) {
        std::string error;
        EXPECT_FALSE(ParseReportDescriptor(b, 0, &error)) << b.size();
        EXPECT_FALSE(error.empty());
        // The count is as strict as the parser: the row with report ID 0 has a properly closed
        // collection and still counts as 0.
        EXPECT_EQ(win::hid::TopLevelCollectionCount(b), 0);
    }
}

}  // namespace

namespace {

// A descriptor comes from the device: every cut and every byte flipped in the
// fixtures must parse or be refused, never crash or loop.
TEST(HidDescriptor, DamagedDescriptorsNeverCrash) {
    // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // Each fixture with the length of its first whole top-level collection.
    const std::pair<const char*, std::size_t> fixtures[] = {
        {"vendor_5byte_noid.bin", 27}, {"headset_keys_and_vendor.bin", 53}, {"two_collections.bin", 27}};
    for (auto [file, firstWhole] : fixtures) {
        const auto good = velquin::test::ReadFixture(file);
        for (std::size_t cut = 0; cut < good.size(); ++cut) {
            std::vector<std::uint8_t> b(good.begin(), good.begin() + std::ptrdiff_t(cut));
            // A cut inside the first collection never leaves a descriptor.
            auto d = win::hid::ParseReportDescriptor(b);
            // From firstWhole on either outcome is accepted: a cut of two_collections.bin at 27
            // keeps its first collection whole and loses the rest.
            if (cut < firstWhole) {
                EXPECT_FALSE(d) << file << " cut at " << cut;
            }
        }
        for (int round = 0; round < 2000; ++round) {
            auto b = good;
            // Overwrites up to three positions, since an index can come up twice. The value is the
            // top byte because the low bits of such a generator repeat with short periods.
            for (int k = 0; k < 3; ++k) b[next() % b.size()] = std::uint8_t(next() >> 24);
            for (int c = 0; c < 3; ++c) {
                auto d = win::hid::ParseReportDescriptor(b, c);
                if (d) (void)win::hid::CapsOf(*d);
            }
        }
    }
}

}  // namespace
