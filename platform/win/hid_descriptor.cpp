/*
 * Walks a HID report descriptor item by item and works out the capabilities of one top-level
 * collection. Global and local items only store state; a main item uses that state to open or
 * close a collection or to add a field, and then drops the local part. The whole descriptor is
 * checked whichever collection is wanted, so a fault in one collection fails them all. Run has to
 * succeed before the counts and the result mean anything, and Result then turns the gathered bit
 * totals into byte lengths.
 */
#include "platform/win/hid_descriptor.h"

#include <map>
#include <tuple>
#include <utility>

namespace win::hid {
namespace {

// State that lasts from one main item to the next, across collection borders too, until an item
// overwrites it or a pop restores it. ReportId 0 stands for no report ID given yet.
struct Globals {
    USAGE UsagePage = 0;
    LONG LogicalMin = 0, LogicalMax = 0, PhysicalMin = 0, PhysicalMax = 0;
    ULONG UnitsExp = 0, Units = 0;
    ULONG ReportSize = 0, ReportCount = 0;
    UCHAR ReportId = 0;
};

// State for the next main item alone. HasMin and HasMax are kept apart from the values because
// usage 0 is also a possible limit, so a zero pair cannot say whether it was set.
struct Locals {
    std::vector<std::pair<USAGE, USAGE>> Usages;  // page, usage
    bool HasMin = false, HasMax = false;
    std::pair<USAGE, USAGE> Min{}, Max{};
    void Clear() { *this = Locals{}; }
};

struct Node {
    USAGE UsagePage = 0, Usage = 0;
};

// Little-endian, as descriptors store their data: the bytes 34 12 give 0x1234, and no bytes give
// 0. Callers pass at most 4 bytes, which keeps the shift below 32.
std::uint32_t Unsigned(std::span<const std::uint8_t> d) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < d.size(); ++i) v |= std::uint32_t(d[i]) << (8 * i);
    return v;
}

// Sign-extends from the width of the item: the single byte FF becomes -1, while the two bytes FF
// 00 become 255. An item without data counts as 0.
LONG Signed(std::span<const std::uint8_t> d) {
    std::uint32_t v = Unsigned(d);
    switch (d.size()) {
        case 1: return static_cast<std::int8_t>(v);
        case 2: return static_cast<std::int16_t>(v);
        case 4: return static_cast<LONG>(v);
        default: return 0;
    }
}

// A 4-byte usage carries its own page in the high half.
std::pair<USAGE, USAGE> FullUsage(std::span<const std::uint8_t> d, USAGE page) {
    std::uint32_t v = Unsigned(d);
    if (d.size() == 4) return {USAGE(v >> 16), USAGE(v & 0xFFFF)};
    return {page, USAGE(v)};
}

class Parser {
public:
    Parser(std::span<const std::uint8_t> bytes, int wanted) : m_Bytes(bytes), m_Wanted(wanted) {}

    bool Run(std::string* error) {
        std::size_t i = 0;
        while (i < m_Bytes.size()) {
            std::uint8_t prefix = m_Bytes[i];
            if (prefix == 0xFE) {  // long item: skipped, no standard long items exist
                if (i + 2 >= m_Bytes.size()) return Fail(error, "long item cut short");
                std::size_t size = m_Bytes[i + 1];
                if (i + 3 + size > m_Bytes.size()) return Fail(error, "long item cut short");
                i += 3 + size;
                continue;
            }
            // The low two bits encode the data size, with 3 meaning 4 bytes; the next two are the
            // type and the high four the tag. Prefix 0x26 is thus 2 data bytes, type 1, tag 2: a
            // logical maximum.
            std::size_t size = prefix & 3;
            if (size == 3) size = 4;
            if (i + 1 + size > m_Bytes.size()) return Fail(error, "item cut short");
            std::span<const std::uint8_t> data = m_Bytes.subspan(i + 1, size);
            int type = (prefix >> 2) & 3;
            int tag = prefix >> 4;
            i += 1 + size;
            if (type == 0 && !Main(tag, data, error)) return false;
            if (type == 1 && !Global(tag, data, error)) return false;
            if (type == 2) Local(tag, data);
        }
        if (!m_Stack.empty()) return Fail(error, "collection not closed");
        return true;
    }

    int TopLevelCount() const { return m_TopLevel; }
    bool Found() const { return m_Found; }
    // To be called once, after a successful Run: it appends to m_Out, so a second call would list
    // the report IDs twice.
    ParsedDescriptor Result() {
        for (int t = 0; t < 3; ++t) {
            std::uint64_t maxBits = 0;
            bool any = false;
            for (const auto& [key, bits] : m_Bits) {
                auto [collection, type, id] = key;
                if (collection != m_Wanted || type != t) continue;
                any = true;
                m_Out.ReportIds[t].push_back(id);
                if (bits > maxBits) maxBits = bits;
            }
            // A longest report of 12 bits gives 1 + 19 / 8 = 3 bytes. Main limits the bits to
            // 65534 bytes, so the sum fits a USHORT.
            if (any) m_Out.ReportByteLength[t] = USHORT(1 + (maxBits + 7) / 8);
        }
        m_Out.LinkCollectionNodes = USHORT(m_Nodes.size());
        return m_Out;
    }

private:
    bool Fail(std::string* error, const char* why) {
        if (error) *error = why;
        return false;
    }

    // m_Current keeps its value after its collection closes, so the stack has to be tested as
    // well.
    bool Inside() const { return !m_Stack.empty() && m_Current == m_Wanted; }

    bool Main(int tag, std::span<const std::uint8_t> data, std::string* error) {
        std::uint32_t flags = Unsigned(data);
        switch (tag) {
            case 0xA: {  // collection
                std::pair<USAGE, USAGE> u{m_G.UsagePage, 0};
                if (!m_L.Usages.empty()) u = m_L.Usages.front();
                else if (m_L.HasMin) u = m_L.Min;
                if (m_Stack.empty()) {
                    m_Current = m_TopLevel++;
                    if (m_Current == m_Wanted) {
                        m_Found = true;
                        m_Out.UsagePage = u.first;
                        m_Out.Usage = u.second;
                    }
                }
                // m_Current changes only while the stack is empty, so collections nested in the
                // wanted one all get a node and those nested elsewhere all get -1. The wanted
                // top-level collection itself is node 0.
                if (m_Current == m_Wanted) {
                    m_Nodes.push_back({u.first, u.second});
                    m_Stack.push_back(int(m_Nodes.size()) - 1);
                } else {
                    m_Stack.push_back(-1);
                }
                break;
            }
            case 0xC:  // end collection
                if (m_Stack.empty()) return Fail(error, "end collection without collection");
                m_Stack.pop_back();
                break;
            case 0x8: case 0x9: case 0xB: {
                int type = tag == 0x8 ? HidP_Input : tag == 0x9 ? HidP_Output : HidP_Feature;
                // Lengths are 16-bit, the ID byte included: checked in every collection.
                std::uint64_t& bits = m_Bits[{m_Stack.empty() ? -1 : m_Current, type, m_G.ReportId}];
                // Both factors are below 2^32 and the old total is within the limit tested below,
                // so the 64-bit sum cannot wrap. Constant fields count as well, since padding
                // takes up room in the report.
                bits += std::uint64_t(m_G.ReportSize) * m_G.ReportCount;
                if (bits > 8ull * 65534) return Fail(error, "report longer than 65534 bytes");
                if (Inside()) Field(type, flags);
                break;
            }
            default:
                break;
        }
        // Every main item that succeeds uses up the local state, an end of collection or an
        // unknown tag included; otherwise its usages would leak into the next field.
        m_L.Clear();
        return true;
    }

    // Adds the caps for one input, output or feature item. Main calls it only when Inside holds,
    // which is what makes m_Stack.back() a valid index into m_Nodes and not -1.
    void Field(int type, std::uint32_t flags) {
        if (flags & 1) return;  // constant: padding, no control
        if (m_G.ReportSize == 0 || m_G.ReportCount == 0) return;
        bool variable = flags & 2;
        int link = m_Stack.back();
        if (!variable || m_G.ReportSize == 1) {
            // Arrays and one-bit fields are buttons for the Windows parser.
            ++m_Out.ButtonCaps[type];
            std::size_t controls = m_L.HasMin && m_L.HasMax
                                       ? std::size_t(m_L.Max.second - m_L.Min.second + 1)
                                       : std::max<std::size_t>(m_L.Usages.size(), 1);
            m_Out.DataIndices[type] = USHORT(m_Out.DataIndices[type] + controls);
            return;
        }
        HIDP_VALUE_CAPS c;
        c.ReportID = m_G.ReportId;
        c.LinkCollection = USHORT(link);
        c.LinkUsagePage = m_Nodes[link].UsagePage;
        c.LinkUsage = m_Nodes[link].Usage;
        c.BitField = USHORT(flags & 0x1FF);
        c.IsAbsolute = !(flags & 4);
        c.HasNull = (flags & 0x40) != 0;
        c.BitSize = USHORT(m_G.ReportSize);
        c.UnitsExp = m_G.UnitsExp;
        c.Units = m_G.Units;
        c.LogicalMin = m_G.LogicalMin;
        c.LogicalMax = m_G.LogicalMax;
        c.PhysicalMin = m_G.PhysicalMin;
        c.PhysicalMax = m_G.PhysicalMax;
        // Hands out data indices in the order the caps are added. A range takes one index per
        // usage: usages 0x30 to 0x32 starting at index 4 get 4 to 6, and the next cap starts at 7.
        // A cap without a range takes one index, whatever its report count.
        auto add = [&](HIDP_VALUE_CAPS cap) {
            cap.Range.DataIndexMin = cap.NotRange.DataIndex = m_Out.DataIndices[type];
            USHORT span = cap.IsRange ? USHORT(cap.Range.UsageMax - cap.Range.UsageMin) : 0;
            cap.Range.DataIndexMax = USHORT(cap.Range.DataIndexMin + span);
            m_Out.DataIndices[type] = USHORT(cap.Range.DataIndexMax + 1);
            m_Out.ValueCaps[type].push_back(cap);
        };
        if (m_L.Usages.empty() && m_L.HasMin && m_L.HasMax) {
            c.IsRange = 1;
            c.UsagePage = m_L.Min.first;
            c.Range.UsageMin = m_L.Min.second;
            c.Range.UsageMax = m_L.Max.second;
            c.ReportCount = USHORT(m_G.ReportCount);
            add(c);
            return;
        }
        if (m_L.Usages.empty()) {
            c.UsagePage = m_G.UsagePage;
            c.ReportCount = USHORT(m_G.ReportCount);
            add(c);
            return;
        }
        // One cap per usage; the last usage takes the fields left over.
        std::size_t n = std::min<std::size_t>(m_L.Usages.size(), m_G.ReportCount);
        for (std::size_t k = 0; k < n; ++k) {
            HIDP_VALUE_CAPS u = c;
            u.UsagePage = m_L.Usages[k].first;
            u.NotRange.Usage = m_L.Usages[k].second;
            u.ReportCount = USHORT(k + 1 == n ? m_G.ReportCount - (n - 1) : 1);
            add(u);
        }
    }

    bool Global(int tag, std::span<const std::uint8_t> data, std::string* error) {
        switch (tag) {
            case 0x0: m_G.UsagePage = USAGE(Unsigned(data)); break;
            case 0x1: m_G.LogicalMin = Signed(data); break;
            case 0x2:
                m_G.LogicalMax = Signed(data);
                // A non-negative minimum makes the maximum unsigned, as devices mean it.
                if (m_G.LogicalMin >= 0 && m_G.LogicalMax < 0) m_G.LogicalMax = LONG(Unsigned(data));
                break;
            case 0x3: m_G.PhysicalMin = Signed(data); break;
            case 0x4: m_G.PhysicalMax = Signed(data); break;
            case 0x5: m_G.UnitsExp = Unsigned(data); break;
            case 0x6: m_G.Units = Unsigned(data); break;
            case 0x7: m_G.ReportSize = Unsigned(data); break;
            case 0x8:
                m_G.ReportId = UCHAR(Unsigned(data));
                if (m_G.ReportId == 0) return Fail(error, "report ID 0");
                // An ID given before a collection opens stays in force inside it, hence the test
                // for an empty stack.
                if (Inside() || m_Stack.empty()) m_Out.UsesReportIds = true;
                break;
            case 0x9: m_G.ReportCount = Unsigned(data); break;
            case 0xA: m_Saved.push_back(m_G); break;
            case 0xB:
                if (m_Saved.empty()) return Fail(error, "pop without push");
                m_G = m_Saved.back();
                m_Saved.pop_back();
                break;
            default: break;
        }
        return true;
    }

    void Local(int tag, std::span<const std::uint8_t> data) {
        switch (tag) {
            case 0x0: m_L.Usages.push_back(FullUsage(data, m_G.UsagePage)); break;
            case 0x1: m_L.HasMin = true; m_L.Min = FullUsage(data, m_G.UsagePage); break;
            case 0x2: m_L.HasMax = true; m_L.Max = FullUsage(data, m_G.UsagePage); break;
            default: break;
        }
    }

    std::span<const std::uint8_t> m_Bytes;
    int m_Wanted;
    int m_TopLevel = 0;
    int m_Current = -1;
    bool m_Found = false;
    Globals m_G;
    std::vector<Globals> m_Saved;
    Locals m_L;
    std::vector<int> m_Stack;  // link-collection index per open collection (-1 outside the wanted one)
    std::vector<Node> m_Nodes;
    std::map<std::tuple<int, int, UCHAR>, std::uint64_t> m_Bits;  // (collection, type, report ID) -> bits
    ParsedDescriptor m_Out;
};

}  // namespace

int TopLevelCollectionCount(std::span<const std::uint8_t> bytes) {
    // Collection indices start at 0 and m_Current at -1, so -2 never matches and no caps or nodes
    // are built; the length checks still run.
    Parser p(bytes, -2);
    return p.Run(nullptr) ? p.TopLevelCount() : 0;
}

std::optional<ParsedDescriptor> ParseReportDescriptor(std::span<const std::uint8_t> bytes,
                                                      int collection, std::string* error) {
    Parser p(bytes, collection);
    if (!p.Run(error)) return std::nullopt;
    if (!p.Found()) {
        if (error) *error = "no such top-level collection";
        return std::nullopt;
    }
    return p.Result();
}

HIDP_CAPS CapsOf(const ParsedDescriptor& d) {
    HIDP_CAPS c;
    c.UsagePage = d.UsagePage;
    c.Usage = d.Usage;
    c.InputReportByteLength = d.ReportByteLength[HidP_Input];
    c.OutputReportByteLength = d.ReportByteLength[HidP_Output];
    c.FeatureReportByteLength = d.ReportByteLength[HidP_Feature];
    c.NumberLinkCollectionNodes = d.LinkCollectionNodes;
    c.NumberInputButtonCaps = d.ButtonCaps[HidP_Input];
    c.NumberOutputButtonCaps = d.ButtonCaps[HidP_Output];
    c.NumberFeatureButtonCaps = d.ButtonCaps[HidP_Feature];
    c.NumberInputValueCaps = USHORT(d.ValueCaps[HidP_Input].size());
    c.NumberOutputValueCaps = USHORT(d.ValueCaps[HidP_Output].size());
    c.NumberFeatureValueCaps = USHORT(d.ValueCaps[HidP_Feature].size());
    c.NumberInputDataIndices = d.DataIndices[HidP_Input];
    c.NumberOutputDataIndices = d.DataIndices[HidP_Output];
    c.NumberFeatureDataIndices = d.DataIndices[HidP_Feature];
    return c;
}

}  // namespace win::hid
