// The QApplication, a fresh system root per test, and small skin trees
// written by the tests themselves.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "platform/win/text.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_mgr.h"
#include "tests/support/system_root.h"

namespace skins_test {

namespace fs = std::filesystem;

inline std::u16string U(const fs::path& p) { return win::FromUtf8(p.string()); }

inline void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A solid picture of that size, written as PNG.
inline void WritePng(const fs::path& path, int w, int h, QRgb color = 0xFF336699u) {
    fs::create_directories(path.parent_path());
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG"));
}

class SkinTest : public velquin::test::SystemRootTest {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        SKIN_MGR::PictureCache().Clear();
        m_SkinRoot = Root() / "Skin";
        fs::create_directories(m_SkinRoot);
    }
    void TearDown() override {
        SKIN_MGR::PictureCache().Clear();
        vcl::test::Reset();
    }
    // Writes <root>/<skin>/SkinSetting.ini.
    void WriteSkin(const std::string& skin, const std::string& ini) { WriteText(m_SkinRoot / skin / "SkinSetting.ini", ini); }
    int Load(std::vector<std::u16string> sections) {
        return m_Skins.Load_Skins(SkinRoot(), u"SkinSetting.ini", std::move(sections), nullptr, 0);
    }
    std::u16string SkinRoot() const { return U(m_SkinRoot); }

    fs::path m_SkinRoot;
    SKIN_MGR::CSkinMgr m_Skins;
};

}  // namespace skins_test
