// What the panel tests of the real program share: the places and pictures
// of controls as the installed skin and English language give them, and
// finding a picture on a screenshot.
#pragma once

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "app/core/slider.h"

namespace velquin::test::e2e {

inline constexpr char kSkin[] = "Skin/Default";
// Notebook_App's page starts 50 pixels below the type-2 window's client top.
inline constexpr int kPageTop = 50;

struct Box {
    int x, y, w, h;
    int CenterX() const { return x + w / 2; }
    int CenterY() const { return y + h / 2; }
};

// The comma-separated fields of an entry.
inline std::vector<std::string> Fields(const std::string& entry) {
    std::vector<std::string> fields;
    std::stringstream in(entry);
    for (std::string item; std::getline(in, item, ',');) {
        item.erase(0, item.find_first_not_of(' '));
        fields.push_back(item);
    }
    return fields;
}

// The last four fields of a skin or language entry: its place on the page,
// moved into the window's client area by the page's origin.
inline Box Place(const std::vector<std::string>& fields, int pageLeft = 0, int pageTop = kPageTop) {
    EXPECT_GE(fields.size(), 4u);
    if (fields.size() < 4) return {};
    auto at = [&](std::size_t fromEnd) { return std::atoi(fields[fields.size() - fromEnd].c_str()); };
    return {at(4) + pageLeft, at(3) + pageTop, at(2), at(1)};
}

class PanelEndToEnd : public AppEndToEnd {
protected:
    std::vector<std::string> SkinEntry(const std::string& control) const {
        return Fields(IniValue(std::string(kSkin) + "/SkinSetting.ini", control));
    }
    Box SkinBox(const std::string& control) const { return Place(SkinEntry(control)); }
    // One of the pictures an entry names.
    QImage SkinPicture(const std::string& control, std::size_t field) const {
        const std::vector<std::string> fields = SkinEntry(control);
        std::string file = field < fields.size() ? fields[field] : "";
        std::replace(file.begin(), file.end(), '\\', '/');
        const QImage picture(QString::fromStdString((m_Folder / kSkin / file).string()));
        EXPECT_FALSE(picture.isNull()) << control << " " << file;
        return picture;
    }
    // The fields of a caption's entry in the installed English language, a UTF-16LE file.
    std::vector<std::string> LanguageEntry(const std::string& control) const {
        const std::string bytes = ReadFile((m_Folder / "Language/English/Language.ini").string());
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        const std::size_t at = text.find(u"\n" + std::u16string(control.begin(), control.end()) + u"=");
        EXPECT_NE(at, std::u16string::npos) << control;
        if (at == std::u16string::npos) return {};
        const std::u16string line = text.substr(at + 1, text.find_first_of(u"\r\n", at + 1) - at - 1);
        // The numbers are plain ASCII.
        return Fields(std::string(line.begin(), line.end()));
    }
    Box LanguageBox(const std::string& control) const { return Place(LanguageEntry(control)); }
    bool Shows(const QImage& screen, const Box& b, const QImage& picture) const {
        return AppEndToEnd::Shows(screen, b.x, b.y, picture);
    }
    // A panel's horizontal slider: its range from the settings file's keys
    // PREFIX_ThumbMinPos, PREFIX_ThumbMaxPos and PREFIX_Parts, its thumb's
    // place and picture from the skin.
    void ReadSlider(const std::string& config, const std::string& prefix, const std::string& thumb) {
        m_Min = std::atoi(IniValue(config, prefix + "_ThumbMinPos").c_str());
        m_Max = std::atoi(IniValue(config, prefix + "_ThumbMaxPos").c_str());
        m_Parts = std::atoi(IniValue(config, prefix + "_Parts").c_str());
        ASSERT_LT(m_Min, m_Max);
        ASSERT_GT(m_Parts, 0);
        m_Thumb = SkinBox(thumb);
        m_ThumbPicture = SkinPicture(thumb, 2);
    }
    int ThumbLeft(int step) const { return Step_To_ThumbPos(m_Min, m_Max, step, m_Parts); }
    // The Left at which the thumb stands along the bar, -1 when it is not there.
    int FindThumb(const QImage& screen) const {
        for (int left = m_Min - 5; left <= m_Max + 5; ++left)
            if (AppEndToEnd::Shows(screen, left, m_Thumb.y, m_ThumbPicture)) return left;
        return -1;
    }
    // Waits until a screenshot shows the thumb at that Left; the last one in *last.
    bool WaitForThumb(int left, QImage* last) {
        return WaitForScreen([&](const QImage& s) { return FindThumb(*last = s) == left; });
    }

    // The client point at which the picture stands; {-1, -1} when it is nowhere.
    std::pair<int, int> FindPicture(const QImage& screen, const QImage& picture) const {
        const QImage drawn = picture.convertToFormat(QImage::Format_ARGB32);
        int fx = -1, fy = -1;  // its first opaque pixel
        for (int y = 0; y < drawn.height() && fx < 0; ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (qAlpha(drawn.pixel(x, y)) == 255) {
                    fx = x;
                    fy = y;
                    break;
                }
        if (fx < 0) return {-1, -1};
        const QRgb want = drawn.pixel(fx, fy) & 0xFFFFFF;
        const QImage rgb = screen.convertToFormat(QImage::Format_RGB32);
        const auto [ox, oy] = m_Origin;
        for (int y = oy + fy; y < rgb.height(); ++y)
            for (int x = ox + fx; x < rgb.width(); ++x)
                if ((rgb.pixel(x, y) & 0xFFFFFF) == want &&
                    AppEndToEnd::Shows(screen, x - ox - fx, y - oy - fy, picture))
                    return {x - ox - fx, y - oy - fy};
        return {-1, -1};
    }

    int m_Min = 0, m_Max = 0, m_Parts = 0;
    Box m_Thumb{};
    QImage m_ThumbPicture;
};

}  // namespace velquin::test::e2e
