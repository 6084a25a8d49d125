// The equaliser panel of the real program, used as a person would: a band
// thumb dragged and the buttons clicked with xdotool; what the simulated
// filter driver, the chip's registers and AppConfig-V2.ini hold afterwards.
// The places of the type-2 window's controls are the window's own.
#include "app_fixture.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

// Each test writes the equaliser's settings first, starts the installed program, acts on its
// window with the mouse and then polls until the driver, the chip or the settings file holds the
// expected value. The fixture plugs in the simulated device before any start and converts between
// a thumb's Top and its dB value from the same settings the program uses. Pixel positions are the
// common currency: a drag ends at a Top, that Top gives a dB value, and the value is compared with
// what was sent. Settings must be stored before StartApp, because the expectations rest on the
// state the program starts with.
constexpr char kConfig[] = "AppConfig-V2.ini";
constexpr int kPageTop = 50;
// The band thumbs' Left on the page, band 1 first, and their size.
constexpr int kThumbLeft[10] = {89, 119, 159, 194, 226, 262, 296, 329, 366, 404};
constexpr int kThumbSize = 24;

class EqEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before the settings are touched.
        if (IsSkipped() || HasFatalFailure()) return;
        // The equaliser's group is the selected one from the start.
        SetIni(kConfig, "AppMain_LastSelectGroup", "10");
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    }
    int Key(const char* key) const { return std::atoi(IniValue(kConfig, key).c_str()); }
    // The Top at which the model places a thumb for a value.
    int TopOf(float dB) const {
        // One part is maxPos - minPos over EQ_Parts pixels, and a higher value means a smaller
        // Top. If the positions were 100 to 340 with 24 parts and a minimum of -12 dB, a part
        // would be 10 pixels and 0 dB would stand at 340 - 12 * 10 = 220.
        const int minPos = Key("EQ_ThumbMinPos"), maxPos = Key("EQ_ThumbMaxPos");
        const float step = float(double(maxPos - minPos) / Key("EQ_Parts"));
        return std::clamp(int(maxPos - (double(dB) - std::atof(IniValue(kConfig, "EQ_Min_dB").c_str())) * step),
                          minPos, maxPos);
    }
    float DbOf(int top) const {
        const int minPos = Key("EQ_ThumbMinPos"), maxPos = Key("EQ_ThumbMaxPos");
        const float step = float(double(maxPos - minPos) / Key("EQ_Parts"));
        // The inverse of TopOf, without its clamp and truncation. With the same figures, a thumb
        // dragged from 220 up to 162 stands for 178 / 10 - 12 = 5.8 dB.
        return float(double(maxPos - top) / step + std::atof(IniValue(kConfig, "EQ_Min_dB").c_str()));
    }
    // Drags band b's thumb, standing at top, by dy pixels.
    void DragBand(int band, int top, int dy) {
        const int x = kThumbLeft[band - 1] + kThumbSize / 2, y = kPageTop + top + kThumbSize / 2;
        Drag(x, y, x, y + dy);
    }
    // The float at a byte offset of the last non-switch block for code 11; NaN when none.
    float DataFloat(std::size_t offset) const {
        std::istringstream in(Capture({kBin + "/velquin-sim", "block", "E1E5", "5105", "11", "data"}));
        std::vector<std::uint8_t> bytes;
        std::string line;
        std::getline(in, line);  // "block 11 count=N"
        while (std::getline(in, line)) {
            // Each dump line carries its offset before the colon; only the hex bytes after it are
            // collected, so offsets index the payload directly.
            std::istringstream fields(line.substr(line.find(':') + 1));
            for (std::string hex; fields >> hex;) bytes.push_back(std::uint8_t(std::stoul(hex, nullptr, 16)));
        }
        // NaN compares unequal to everything, so a waiting test goes on polling until a long
        // enough block has arrived.
        if (offset + 4 > bytes.size()) return NAN;
        float f;
        std::memcpy(&f, bytes.data() + offset, 4);
        return f;
    }
    // Band b of the profile payload: after the feature code, the operation and a zero word.
    float SentBand(int band) const { return DataFloat(2 + 4 + 4 * std::size_t(band - 1)); }
    unsigned GainCode(int band) const {
        char address[8];
        // Two registers per band, from 0x120 for band 1 and 0x122 for band 2. The first holds the
        // low byte and the low four bits of the second the top: 0x00 and 0x04 make 1024. A failed
        // read leaves 0, which ExpectedCode never returns.
        std::snprintf(address, sizeof address, "%X", 0x11E + 2 * band);
        const std::string out = Capture({kBin + "/velquin-sim", "reg", "E1E5", "5105", address, "2"});
        unsigned a = 0, lo = 0, hi = 0;
        std::sscanf(out.c_str(), "0x%x 0x%x\n0x%x 0x%x", &a, &lo, &a, &hi);
        return lo | (hi & 0x0F) << 8;
    }
    static unsigned ExpectedCode(float dB) {
        if (dB == 0.0f) return 1024;
        // The smallest code whose gain reaches dB, with 1024 as unity: 6 dB needs 2043.15 and so
        // gives 2044. Values above about 12.04 dB end at 4095.
        for (unsigned i = 1; i < 4096; ++i)
            if (20.0 * std::log10(i / 1024.0) >= dB) return i;
        return 4095;
    }
    QImage ThumbPicture() const {
        return QImage(QString::fromStdString((m_Folder / "Skin/Default/EQ/EQ_Band_Thumb.png").string()));
    }
};

TEST_F(EqEndToEnd, DraggingABandThumbSendsItsValueToTheDriver) {
    SetIni(kConfig, "EQ_Current_Profile1", "0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    struct Case {
        int band, dy;
    };
    int top[11];
    for (int b = 1; b <= 10; ++b) top[b] = TopOf(0.0f);
    // Band 3 comes twice, the second time from where the first drag left it, so top is carried
    // along: 58 up and 29 down leave it 29 above its start.
    for (const Case c : {Case{3, -58}, Case{7, 44}, Case{3, 29}}) {
        SCOPED_TRACE("band " + std::to_string(c.band) + " by " + std::to_string(c.dy));
        // DragBand grips at a computed place, so the thumb must be drawn there before the mouse
        // goes down.
        ASSERT_TRUE(WaitForScreen([&](const QImage& s) {
            return Shows(s, kThumbLeft[c.band - 1], kPageTop + top[c.band], ThumbPicture());
        })) << "the thumb stands where its value puts it";
        DragBand(c.band, top[c.band], c.dy);
        top[c.band] += c.dy;
        const float dB = DbOf(top[c.band]);
        EXPECT_TRUE(WaitFor([&] { return std::fabs(SentBand(c.band) - dB) < 0.01f; }))
            << "sent " << SentBand(c.band) << ", the thumb's place stands for " << dB << "\n" << app.Err();
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) {
            return Shows(s, kThumbLeft[c.band - 1], kPageTop + top[c.band], ThumbPicture());
        }));
    }
    // A band that was not dragged must keep its exact value in the block sent for the others.
    EXPECT_EQ(SentBand(1), 0.0f);
    CloseApp(app);
}

TEST_F(EqEndToEnd, ProfileButtonsSwitchTheBandsShownAndSent) {
    SetIni(kConfig, "EQ_LastSelectProfile", "1");
    SetIni(kConfig, "EQ_Current_Profile1", "0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0");
    SetIni(kConfig, "EQ_Current_Profile2", "5.0, 4.0, 3.0, 2.0, 1.0, -1.0, -2.0, -3.0, -4.0, -5.0");
    SetIni(kConfig, "EQ_Current_Profile3", "-6.0, 6.0, -6.0, 6.0, -6.0, 6.0, -6.0, 6.0, -6.0, 6.0");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    struct Case {
        int profile, x, y;  // the button's centre on the page
        float first, last;
    };
    // Profile 1 is selected at the start, so this order makes each click a real change. Bands 1
    // and 10 together tell the three profiles apart, and their values are exact in a float, which
    // permits == below.
    for (const Case c : {Case{2, 213, 577, 5.0f, -5.0f}, Case{3, 314, 577, -6.0f, 6.0f}, Case{1, 113, 577, 0, 0}}) {
        SCOPED_TRACE("profile " + std::to_string(c.profile));
        Click(c.x, kPageTop + c.y);
        EXPECT_TRUE(WaitFor([&] { return SentBand(1) == c.first && SentBand(10) == c.last; }))
            << SentBand(1) << " " << SentBand(10);
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) {
            return Shows(s, kThumbLeft[0], kPageTop + TopOf(c.first), ThumbPicture()) &&
                   Shows(s, kThumbLeft[9], kPageTop + TopOf(c.last), ThumbPicture());
        }));
    }
    CloseApp(app);
}

TEST_F(EqEndToEnd, OnOffAndSaveWriteTheSettingsAsTheSaveTypeAsks) {
    // Both fields are the EQ_LastOnOff expected in the file, which starts at 1 while the click
    // switches off. Type 1 writes at the click, type 2 only at Save, and type 0 at neither.
    struct Case {
        const char* saveType;
        const char *afterSwitch, *afterSave;
    };
    const int onOffX = 67 + 18, onOffY = kPageTop + 317 + 7, saveX = 372 + 30, saveY = kPageTop + 596 + 12;
    for (const Case c : {Case{"2", "1", "0"}, Case{"1", "0", "0"}, Case{"0", "1", "1"}}) {
        SCOPED_TRACE(std::string("save type ") + c.saveType);
        SetIni(kConfig, "EQ_SaveType", c.saveType);
        // Stored anew for each pass, since the previous one may have left 0 in the file.
        SetIni(kConfig, "EQ_LastOnOff", "1");
        SetIni(kConfig, "EQ_LastSelectProfile", "1");
        // Not all zero: the start sends the equaliser on.
        SetIni(kConfig, "EQ_Current_Profile1", "1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0");
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        Click(onOffX, onOffY);
        // The switch reaches the driver whatever the save type.
        EXPECT_TRUE(WaitFor([&] {
            const std::string all = Capture({kBin + "/velquin-sim", "block", "E1E5", "5105", "11"});
            return all.find("000: 0B 00 00") != std::string::npos;
        }));
        EXPECT_TRUE(WaitFor([&] { return IniValue(kConfig, "EQ_LastOnOff") == c.afterSwitch; }))
            << IniValue(kConfig, "EQ_LastOnOff");
        Click(saveX, saveY);
        EXPECT_TRUE(WaitFor([&] { return IniValue(kConfig, "EQ_LastOnOff") == c.afterSave; }))
            << IniValue(kConfig, "EQ_LastOnOff");
        CloseApp(app);
    }
}

TEST_F(EqEndToEnd, TheHardwareFormChangesTheChipsBandRegisters) {
    SetIni(kConfig, "EQ_WorkType", "0");
    SetIni(kConfig, "EQ_MaxBandNumber", "5");
    SetIni(kConfig, "EQ_Current_Profile1", "0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    // 1024 is 0 dB, so all five bands start flat and a later change can only come from the drag.
    for (int b = 1; b <= 5; ++b) EXPECT_EQ(GainCode(b), 1024u) << b;
    const int top = TopOf(0.0f);
    DragBand(2, top, -44);
    const unsigned code = ExpectedCode(DbOf(top - 44));
    EXPECT_TRUE(WaitFor([&] { return GainCode(2) == code; })) << GainCode(2) << " for " << DbOf(top - 44);
    EXPECT_EQ(GainCode(1), 1024u);
    // The dump's heading holds the word count, so its absence means that no profile block was
    // recorded.
    EXPECT_EQ(Capture({kBin + "/velquin-sim", "block", "E1E5", "5105", "11", "data"}).find("count"), std::string::npos)
        << "the hardware form sends no profile to the driver";
    CloseApp(app);
}

}  // namespace
