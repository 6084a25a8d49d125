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
#include "tests/support/files.h"
#include "tests/support/system_root.h"

namespace skins_test {

namespace fs = std::filesystem;

using velquin::test::U;
using velquin::test::WritePng;
using velquin::test::WriteText;

// A test lays out skin folders under m_SkinRoot with WriteSkin, reads them into m_Skins with Load,
// then queries m_Skins.
class SkinTest : public velquin::test::SystemRootTest {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        // This cache is reached without a CSkinMgr and outlives m_Skins, so it is cleared on both
        // sides of a test; otherwise pictures could carry over from one test's folders to the
        // next.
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
    // The null key of length 0 asks for plain text, and the result is the loader's own code, 0 on
    // success.
    int Load(std::vector<std::u16string> sections) {
        return m_Skins.Load_Skins(SkinRoot(), u"SkinSetting.ini", std::move(sections), nullptr, 0);
    }
    std::u16string SkinRoot() const { return U(m_SkinRoot); }

    fs::path m_SkinRoot;
    SKIN_MGR::CSkinMgr m_Skins;
};

}  // namespace skins_test
