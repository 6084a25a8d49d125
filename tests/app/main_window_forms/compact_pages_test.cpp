// The shipped type-1 pages as data: every feature control that the compact
// skin places lies within the notebook's page, and the vertical sliders of
// AppConfig-V1.ini keep their thumbs on the skin's tracks. Also the centred
// captions of the page design.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "shared/forms/designed_controls.h"

namespace velquin::test {
namespace {

namespace fs = std::filesystem;

// Checks the shipped ini files as plain data: the first two tests create no window, they only
// parse files and compare numbers. ReadIni turns a file into sections, names and fields, and Place
// takes an entry's last four fields as left, top, width and height, which the tests hold against
// the page size and the slider tracks. The files come from the source tree, so an edit there is
// what gets tested. The last test instead builds two labels from design rows and looks at their
// alignment.
const fs::path kData = fs::path(VELQUIN_SOURCE_DIR) / "data";

// Section -> name -> the entry's comma-separated fields, blanks trimmed; a
// trailing comma gives an empty last field.
using Ini = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

// A file that cannot be opened gives an empty map, not an error, so a wrong path shows only when a
// test looks up a section. A name repeated within a section keeps its last entry.
Ini ReadIni(const fs::path& file) {
    Ini ini;
    std::ifstream in(file);
    std::string line, section;
    while (std::getline(in, line)) {
        // With CRLF line ends a '\r' can remain after getline; it would stick to the last field
        // and hide a trailing comma from the check below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::vector<std::string> fields;
        std::stringstream value(line.substr(eq + 1));
        for (std::string f; std::getline(value, f, ',');) {
            // For an all-blank field both searches return npos: the first erase empties it, and
            // npos + 1 wraps to 0, so the second does nothing.
            f.erase(0, f.find_first_not_of(' '));
            f.erase(f.find_last_not_of(' ') + 1);
            fields.push_back(f);
        }
        // getline yields no field after a final comma: "8,6,," gives "8", "6" and "", and this
        // adds the fourth.
        if (line.back() == ',') fields.emplace_back();
        ini[section][line.substr(0, eq)] = fields;
    }
    return ini;
}

// The place fields of an entry (its last four), -1 for an empty one.
std::vector<int> Place(const std::vector<std::string>& fields) {
    std::vector<int> place;
    // With five fields the loop starts at index 1. A shorter entry is returned whole, so a caller
    // can detect it by the size.
    for (std::size_t i = fields.size() >= 4 ? fields.size() - 4 : 0; i < fields.size(); ++i)
        place.push_back(fields[i].empty() ? -1 : std::atoi(fields[i].c_str()));
    return place;
}

TEST(CompactPagesData, EveryPlacedFeatureControlLiesWithinThePage) {
    const Ini skin = ReadIni(kData / "Skin/Compact/SkinSetting.ini");
    ASSERT_TRUE(skin.count("AppMain") && skin.at("AppMain").count("Notebook_App"));
    const std::vector<std::string>& notebook = skin.at("AppMain").at("Notebook_App");
    ASSERT_EQ(notebook.size(), 5u);
    // The last two of the five fields, the same width and height that Place would give.
    const int pageWidth = std::atoi(notebook[3].c_str()), pageHeight = std::atoi(notebook[4].c_str());
    int checked = 0;
    for (const char* section : {"Magician", "SoundField", "ENC", "EQ", "Microphone", "Surround", "LED"}) {
        ASSERT_TRUE(skin.count(section)) << section;
        for (const auto& [name, fields] : skin.at(section)) {
            if (name.rfind("ImageLinker_", 0) == 0) continue;  // the picture's sources, not controls
            const std::vector<int> p = Place(fields);
            ASSERT_EQ(p.size(), 4u) << name;
            // An empty field is -1 and would falsify the sum, so an edge is checked only when both
            // its numbers are given. Touching the edge passes: 100 + 50 fits a page 150 wide.
            if (p[0] >= 0 && p[2] >= 0) {
                EXPECT_LE(p[0] + p[2], pageWidth) << name << " runs past the page's right edge";
            }
            if (p[1] >= 0 && p[3] >= 0) {
                EXPECT_LE(p[1] + p[3], pageHeight) << name << " runs past the page's foot";
            }
            // Adds 1 for an entry that gives a left or a top; the check after the loops keeps the
            // test from passing on entries without positions.
            checked += p[0] >= 0 || p[1] >= 0;
        }
    }
    EXPECT_GT(checked, 0) << "no placed control was found";
}

// The thumb's middle stays on its track from the lowest to the highest step.
TEST(CompactPagesData, TheVerticalSlidersKeepTheirThumbsOnTheTracks) {
    const Ini skin = ReadIni(kData / "Skin/Compact/SkinSetting.ini");
    const Ini config = ReadIni(kData / "AppConfig-V1.ini");
    struct Slider {
        const char* configSection;
        const char* prefix;
        const char* skinSection;
        const char* bar;
        const char* thumb;
    } const sliders[] = {
        {"EQ_Config", "EQ", "EQ", "Image_EQ_Band1_Bar", "Image_EQ_Band1_Thumb"},
        {"EQ_Config", "EQ", "EQ", "Image_EQ_Band5_Bar", "Image_EQ_Band5_Thumb"},
        {"MIC_Config", "MIC", "Microphone", "Image_Mic_Bar", "Image_Mic_Thumb"},
        {"ENC_Config", "ENC", "ENC", "Image_Enc_Bar", "Image_Enc_Thumb"},
    };
    for (const Slider& s : sliders) {
        SCOPED_TRACE(s.thumb);
        // A missing section or key makes at() throw, which gtest reports as a failure.
        const auto& keys = config.at(s.configSection);
        const int minPos = std::atoi(keys.at(std::string(s.prefix) + "_ThumbMinPos")[0].c_str());
        const int maxPos = std::atoi(keys.at(std::string(s.prefix) + "_ThumbMaxPos")[0].c_str());
        const std::vector<int> bar = Place(skin.at(s.skinSection).at(s.bar));
        const std::vector<int> thumb = Place(skin.at(s.skinSection).at(s.thumb));
        ASSERT_LT(minPos, maxPos);
        // The positions are tops, and the smaller one is the highest step. A thumb 21 high at top
        // 100 has its middle at 110, so the track may start at 110 at the latest.
        EXPECT_GE(minPos + thumb[3] / 2, bar[1]) << "the highest step's thumb is above the track";
        EXPECT_LE(maxPos + thumb[3] / 2, bar[1] + bar[3]) << "the lowest step's thumb is below the track";
        // Across: the thumb's middle on the bar's.
        EXPECT_LE(std::abs((thumb[0] + thumb[2] / 2) - (bar[0] + bar[2] / 2)), 1);
    }
    EXPECT_NE(config.at("MIC_Config").at("MIC_BarDirection")[0], "0") << "the type-1 volume track is vertical";
}

class CenteredCaptionTest : public FormsTest {};

TEST_F(CenteredCaptionTest, ACentredRowCentresItsTextBothWaysAndOthersKeepTheTopLeft) {
    using namespace DESIGNED_CONTROLS;
    TForm form(nullptr);
    // The two rows differ in the flag that matters here, the last field: fCenter must set both
    // Alignment and Layout, while 0 must leave the text at the top left.
    const DesignedControl centred{u"Label_Centred", KLabel, 8, 6, 111, 26, u"ON", NO_FAMILY, 0, fCenter};
    const DesignedControl plain{u"Label_Plain", KLabel, 8, 40, 60, 16, u"12 dB", NO_FAMILY, 0, 0};
    auto* a = dynamic_cast<TLabel*>(Make_Control(&form, &form, centred));
    auto* b = dynamic_cast<TLabel*>(Make_Control(&form, &form, plain));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Alignment, taCenter);
    EXPECT_EQ(a->Layout, tlCenter);
    EXPECT_EQ(b->Alignment, taLeftJustify);
    EXPECT_EQ(b->Layout, tlTop);
}

}  // namespace
}  // namespace velquin::test
