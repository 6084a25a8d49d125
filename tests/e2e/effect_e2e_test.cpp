// The effect group of the real program, used as a person would: the room and
// voice buttons clicked with xdotool, and what the simulated filter driver's
// blocks, the screen and AppConfig-V2.ini show after. Places, pictures and
// colours come from the installed skin and language.
#include "app_fixture.h"
#include "skin_places.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

constexpr char kConfig[] = "AppConfig-V2.ini";
constexpr char kSkin[] = "Skin/Default";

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
    InstalledLooks Looks() const { return InstalledLooks(m_Folder, kSkin); }
    Box SkinBox(const std::string& control) const { return Looks().SkinBox(control); }
    QImage SkinPicture(const std::string& control, std::size_t field) const {
        const QImage picture = Looks().SkinPicture(control, field);
        EXPECT_FALSE(picture.isNull()) << control;
        return picture;
    }
    bool Shows(const QImage& screen, const Box& b, const QImage& picture) const {
        return AppEndToEnd::Shows(screen, b.x, b.y, picture);
    }
    // The bytes of the last block of the feature code, empty when none came.
    // With data, the last block of the code that was not a switch.
    std::vector<int> BlockBytes(int code, bool data = false) const {
        std::vector<std::string> command = {kBin + "/velquin-sim", "block", "E1E5", "5105", std::to_string(code)};
        if (data) command.push_back("data");
        const std::string out = Capture(command);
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
        const std::vector<std::string> fields = Looks().LanguageEntry(label);
        return fields.size() > 3 + state ? QRgb(std::stoul(fields[3 + state], nullptr, 16)) : 0;
    }
};

TEST_F(EffectEndToEnd, ARoomClickSendsItsRoomAndShowsItSelected) {
    // A stored room other than the configured default.
    SetIni(kConfig, "SoundField_LastValue", "2");
    SetIni(kConfig, "SoundField_LastOnOff", "1");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    // The bring-up sent the stored room, then the stored switch.
    const std::vector<int> room = BlockBytes(1, true), onOff = BlockBytes(1);
    ASSERT_EQ(room.size(), 286u);
    EXPECT_EQ(std::vector<int>(room.begin(), room.begin() + 10), (std::vector<int>{1, 2, 0, 0, 0, 0, 2, 0, 0, 0}));
    ASSERT_EQ(onOff.size(), 286u);
    EXPECT_EQ(std::vector<int>(onOff.begin(), onOff.begin() + 6), (std::vector<int>{1, 0, 1, 0, 0, 0}));

    // The room names keep the places the window designs for them.
    struct Room {
        const char* button;
        const char* label;
        int value;
        Box name;
    } const rooms[] = {{"Image2S_SoundField_Bathroom", "Label_SoundField_Bathroom", 2, {762, 255 + kPageTop, 62, 16}},
                       {"Image2S_SoundField_Livingroom", "Label_SoundField_Livingroom", 3, {824, 255 + kPageTop, 82, 16}},
                       {"Image2S_SoundField_Theater", "Label_SoundField_Theater", 1, {696, 255 + kPageTop, 64, 16}}};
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
                   HasColour(s, r.name, accent) && !HasColour(s, previous->name, accent);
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

// A room and a voice the device refuses stay unchosen on the screen, in the
// file and in the program: the next arrival sends the room and the voice the
// device kept, not the refused ones.
TEST_F(EffectEndToEnd, ARefusedRoomAndVoiceAreNeitherShownNorSentLater) {
    SetIni(kConfig, "SoundField_LastValue", "1");
    SetIni(kConfig, "Magician_LastValue", "1");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    ASSERT_EQ(Sim({"fault", "E1E5", "5105", "no-answer"}), 0);
    for (const char* button : {"Image2S_SoundField_Bathroom", "Image2S_Magician_Woman"}) {
        const Box box = SkinBox(button);
        Click(box.CenterX(), box.CenterY());
    }
    ASSERT_TRUE(app.WaitForCount("***** Magician_Set_ToDriver ERROR! (ret = 1) *****", 1)) << app.Err();
    ASSERT_EQ(Sim({"fault", "E1E5", "5105", "none"}), 0);
    struct Kept {
        const char* kept;
        const char* refused;
    } const pairs[] = {{"Image2S_SoundField_Theater", "Image2S_SoundField_Bathroom"},
                       {"Image2S_Magician_Man", "Image2S_Magician_Woman"}};
    for (const Kept& k : pairs) {
        SCOPED_TRACE(k.refused);
        const QImage selected = SkinPicture(k.kept, 3), normal = SkinPicture(k.refused, 2);
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) {
            return Shows(s, SkinBox(k.kept), selected) && Shows(s, SkinBox(k.refused), normal);
        })) << "the kept choice is the selected one";
    }
    EXPECT_EQ(IniValue(kConfig, "SoundField_LastValue"), "1");
    EXPECT_EQ(IniValue(kConfig, "Magician_LastValue"), "1");

    ASSERT_EQ(Sim({"unplug", "E1E5", "5105"}), 0);
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    ASSERT_TRUE(app.WaitForCount(kReady, 2)) << app.Err();
    const std::vector<int> room = BlockBytes(1, true), voice = BlockBytes(7, true);
    ASSERT_EQ(room.size(), 286u);
    EXPECT_EQ(std::vector<int>(room.begin(), room.begin() + 10), (std::vector<int>{1, 2, 0, 0, 0, 0, 1, 0, 0, 0}));
    ASSERT_EQ(voice.size(), 286u);
    // Man's level, -3.
    EXPECT_EQ(std::vector<int>(voice.begin(), voice.begin() + 8), (std::vector<int>{7, 2, 0, 0, 0, 0, 0xFD, 0xFF}));
    EXPECT_EQ(IniValue(kConfig, "SoundField_LastValue"), "1");
    EXPECT_EQ(IniValue(kConfig, "Magician_LastValue"), "1");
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

// The type-1 window shows the selected room's picture on its sound-field
// page. The shipped skin is the type-2 window's: its room buttons keep their
// design places here, and the picture is found on the screen by its rows.
TEST_F(EffectEndToEnd, OnTheTypeOneWindowARoomClickShowsItsPicture) {
    SetIni("SetupLayout.ini", "MainForm_UI_Type", "1");
    SetIni("AppConfig-V1.ini", "AppMain_LastSelectGroup", "9");
    SetIni("AppConfig-V1.ini", "SoundField_LastValue", "1");
    SetIni("AppConfig-V1.ini", "SoundField_LastOnOff", "1");
    for (const char* room : {"None", "Theater", "Bathroom", "Livingroom", "Corridor"})
        SetIni(std::string(kSkin) + "/SkinSetting.ini", std::string("Image2S_SoundField_") + room,
               std::string("1, 1, SoundField\\") + room + "_Normal.png, SoundField\\" + room +
                   "_Selected.png, -1, -1, -1, -1");
    auto picture = [&](const char* room) {
        return QImage(QString::fromStdString((m_Folder / kSkin / "SoundField" / (std::string("Room_") + room + ".png")).string()))
            .convertToFormat(QImage::Format_RGB32);
    };
    // Rows below the room buttons, which lie over the picture's top, columns
    // right of the room names, which the type-1 design puts where the compact
    // skin has its buttons, and short of its last column, which the page cuts
    // off; x and y in the client area.
    auto shows = [&](const QImage& screen, int x, int y, const QImage& room) {
        const int ox = m_Origin.first + x, oy = m_Origin.second + y;
        if (ox < 0 || oy < 0 || ox + room.width() > screen.width() || oy + room.height() > screen.height()) return false;
        for (int py = 60; py < room.height() - 60; py += 7)
            for (int px = 130; px < room.width() - 1; ++px)
                if ((screen.pixel(ox + px, oy + py) ^ room.pixel(px, py)) & 0xFFFFFF) return false;
        return true;
    };
    auto rgb = [](const QImage& s) { return s.convertToFormat(QImage::Format_RGB32); };
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    const QImage theater = picture("Theater");
    int left = -1, top = -1;
    ASSERT_TRUE(WaitForScreen([&](const QImage& shot) {
        const QImage s = rgb(shot);
        const auto [w, h] = Size();
        for (int y = 0; y + theater.height() <= h && left < 0; ++y)
            for (int x = 0; x + theater.width() <= w; ++x)
                if (shows(s, x, y, theater)) {
                    left = x;
                    top = y;
                    break;
                }
        return left >= 0;
    })) << "the stored room's picture";

    // The room buttons' design places on the page, the picture's corner being the page's.
    struct Room {
        const char* name;
        int value, x;
    } const rooms[] = {{"Livingroom", 3, 217}, {"None", 0, 0}, {"Corridor", 4, 291}};
    for (const Room& r : rooms) {
        SCOPED_TRACE(r.name);
        Click(left + r.x + 37, top + 14);
        EXPECT_TRUE(WaitFor([&] { return CommandCame(1, {0, 0, 0, 0, r.value, 0, 0, 0}); }));
        const QImage shown = picture(r.name);
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return shows(rgb(s), left, top, shown); }));
    }
    CloseApp(app);
}

}  // namespace
