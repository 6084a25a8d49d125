// The effect group of the real program, used as a person would: the room and
// voice buttons clicked with xdotool, and what the simulated filter driver's
// blocks, the screen and AppConfig-V2.ini show after. Places, pictures and
// colours come from the installed skin and language.
#include "app_fixture.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

constexpr char kConfig[] = "AppConfig-V2.ini";

class EffectEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The effect group is the selected one from the start, so a press on
        // its controls leaves the panels' highlight as it is.
        SetIni(kConfig, "AppMain_LastSelectGroup", "13");
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    }
    // The bytes of the last block of the feature code, empty when none came.
    std::vector<int> BlockBytes(int code) const {
        const std::string out = Capture({kBin + "/velquin-sim", "block", "E1E5", "5105", std::to_string(code)});
        std::vector<int> bytes;
        std::stringstream lines(out);
        std::string line;
        std::getline(lines, line);  // "block CODE count=N"
        while (std::getline(lines, line)) {
            std::stringstream hex(line.substr(line.find(':') + 1));
            for (std::string b; hex >> b;) bytes.push_back(std::stoi(b, nullptr, 16));
        }
        return bytes;
    }
    // The block of a command (operation 2) whose payload starts with these bytes.
    bool CommandCame(int code, const std::vector<int>& payload) const {
        const std::vector<int> b = BlockBytes(code);
        if (b.size() < 2 + payload.size() || b[0] != code || b[1] != 2) return false;
        return std::equal(payload.begin(), payload.end(), b.begin() + 2);
    }
    // Whether some pixel of the box has exactly that colour.
    bool HasColour(const QImage& screen, const Box& b, QRgb colour) const {
        const QImage area = Area(screen, b.x, b.y, b.w, b.h).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if ((area.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
        return false;
    }
    // A label entry's colour of that state (3 the selected one).
    QRgb LabelColour(const std::string& label, std::size_t state) const {
        const std::vector<std::string> fields = LanguageEntry(label);
        return fields.size() > 3 + state ? QRgb(std::stoul(fields[3 + state], nullptr, 16)) : 0;
    }
};

TEST_F(EffectEndToEnd, ARoomClickSendsItsRoomAndShowsItSelected) {
    SetIni(kConfig, "SoundField_LastValue", "1");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    // The bring-up sent the stored room, then the switch.
    EXPECT_EQ(BlockBytes(1).size(), 286u);

    struct Room {
        const char* button;
        const char* label;
        int value;
    } const rooms[] = {{"Image2S_SoundField_Theater", "Label_SoundField_Theater", 1},
                       {"Image2S_SoundField_Livingroom", "Label_SoundField_Livingroom", 3},
                       {"Image2S_SoundField_Bathroom", "Label_SoundField_Bathroom", 2}};
    const Room* previous = &rooms[0];
    for (const Room& r : {rooms[1], rooms[2]}) {
        SCOPED_TRACE(r.button);
        const Box box = SkinBox(r.button);
        Click(box.CenterX(), box.CenterY());
        EXPECT_TRUE(WaitFor([&] { return CommandCame(1, {0, 0, 0, 0, r.value, 0, 0, 0}); }))
            << "room " << r.value << " in the code-1 block";
        const QImage selected = SkinPicture(r.button, 3), normal = SkinPicture(previous->button, 2);
        const QRgb accent = LabelColour(r.label, 3);
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) {
            return Shows(s, box, selected) && Shows(s, SkinBox(previous->button), normal) &&
                   HasColour(s, LanguageBox(r.label), accent) && !HasColour(s, LanguageBox(previous->label), accent);
        })) << "the new room is selected, the previous one not";
        previous = &r;
    }
    CloseApp(app);
}

TEST_F(EffectEndToEnd, AVoiceClickSendsItsLevel) {
    SetIni(kConfig, "Magician_WomanLevel", "300");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    struct Voice {
        const char* button;
        std::vector<int> payload;
    } const voices[] = {{"Image2S_Magician_Woman", {0, 0, 0, 0, 0x2C, 0x01, 0, 0, 0, 0}},
                        {"Image2S_Magician_Man", {0, 0, 0, 0, 0xFD, 0xFF, 0, 0, 0, 0}},
                        {"Image2S_Magician_Monster", {0, 0, 0, 0, 0xF6, 0xFF, 0, 0, 0, 0}}};
    for (const Voice& v : voices) {
        SCOPED_TRACE(v.button);
        const Box box = SkinBox(v.button);
        Click(box.CenterX(), box.CenterY());
        EXPECT_TRUE(WaitFor([&] { return CommandCame(7, v.payload); })) << "the level in the code-7 block";
        const QImage selected = SkinPicture(v.button, 3);
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Shows(s, box, selected); }));
    }
    CloseApp(app);
}

TEST_F(EffectEndToEnd, TheSettingsFileFollowsTheSaveType) {
    struct Case {
        const char* saveType;
        bool written;
    };
    for (const Case c : {Case{"1", true}, Case{"0", false}, Case{"2", false}}) {
        SCOPED_TRACE(std::string("save type ") + c.saveType);
        SetIni(kConfig, "SoundField_SaveType", c.saveType);
        SetIni(kConfig, "Magician_SaveType", c.saveType);
        SetIni(kConfig, "SoundField_LastValue", "1");
        SetIni(kConfig, "SoundField_LastOnOff", "0");
        SetIni(kConfig, "Magician_LastValue", "1");
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        const Box room = SkinBox("Image2S_SoundField_Corridor");
        Click(room.CenterX(), room.CenterY());
        EXPECT_TRUE(WaitFor([&] { return CommandCame(1, {0, 0, 0, 0, 4, 0, 0, 0}); }));
        const Box onOff = SkinBox("Image2S_SoundField_OnOff_Button");
        Click(onOff.CenterX(), onOff.CenterY());
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<int> b = BlockBytes(1);
            return b.size() > 2 && b[1] == 0 && b[2] == 1;
        })) << "switched on";
        const Box voice = SkinBox("Image2S_Magician_Child");
        Click(voice.CenterX(), voice.CenterY());
        EXPECT_TRUE(WaitFor([&] { return CommandCame(7, {0, 0, 0, 0, 12, 0}); }));
        // No setting is written at shutdown: the file holds what the clicks wrote.
        CloseApp(app);
        EXPECT_EQ(IniValue(kConfig, "SoundField_LastValue"), c.written ? "4" : "1");
        EXPECT_EQ(IniValue(kConfig, "SoundField_LastOnOff"), c.written ? "1" : "0");
        EXPECT_EQ(IniValue(kConfig, "Magician_LastValue"), c.written ? "3" : "1");
    }
}

}  // namespace
