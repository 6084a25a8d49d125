// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velquin::test {

class TempFolderTest : public ::testing::Test {
public:
    static void Write(const std::filesystem::path& p, const std::string& text) {
        // An output stream doesn't create missing folders; it would fail without a message and
        // write nothing.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so it needs a writable string and not a constant.
        std::string tmpl = (std::filesystem::temp_directory_path() / "velquin-skin-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        // Symbolic links in the temporary path are resolved here, so that paths built from Dir()
        // compare equal to resolved ones.
        m_Dir = std::filesystem::canonical(tmpl);
    }
    void TearDown() override {
        // With an error code the removal doesn't throw out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    const std::filesystem::path& Dir() const { return m_Dir; }

private:
    std::filesystem::path m_Dir;
};

}  // namespace velquin::test
