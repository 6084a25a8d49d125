// A panel test of the real program: the installed looks of its controls, a
// horizontal slider read from the settings file and the skin, and finding a
// picture anywhere in the window.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/core/slider.h"
#include "app_fixture.h"
#include "skin_places.h"

namespace velquin::test::e2e {

class PanelEndToEnd : public AppEndToEnd {
protected:
    InstalledLooks Looks() const { return InstalledLooks(m_Folder, "Skin/Default"); }
    std::vector<std::string> SkinEntry(const std::string& control) const { return Looks().SkinEntry(control); }
    Box SkinBox(const std::string& control) const { return Looks().SkinBox(control); }
    QImage SkinPicture(const std::string& control, std::size_t field) const {
        const QImage picture = Looks().SkinPicture(control, field);
        EXPECT_FALSE(picture.isNull()) << control << " " << field;
        return picture;
    }
    bool Shows(const QImage& screen, const Box& b, const QImage& picture) const {
        return AppEndToEnd::Shows(screen, b.x, b.y, picture);
    }
    // The slider: its range from the settings file's keys PREFIX_ThumbMinPos,
    // PREFIX_ThumbMaxPos and PREFIX_Parts, its thumb's place and picture from the skin.
    void ReadSlider(const std::string& config, const std::string& prefix, const std::string& thumb) {
        m_Min = std::atoi(IniValue(config, prefix + "_ThumbMinPos").c_str());
        m_Max = std::atoi(IniValue(config, prefix + "_ThumbMaxPos").c_str());
        m_Parts = std::atoi(IniValue(config, prefix + "_Parts").c_str());
        ASSERT_LT(m_Min, m_Max);
        ASSERT_GT(m_Parts, 0);
        m_Thumb = SkinBox(thumb);
        m_ThumbPicture = SkinPicture(thumb, 2);
    }
    int ThumbLeft(int step) const { return Step_To_ThumbPos({m_Min, m_Max, SliderParts(m_Parts)}, step); }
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
