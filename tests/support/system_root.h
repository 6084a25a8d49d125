// A fresh simulated system root for each test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace velquin::test {

// Makes a uniquely named temporary folder, points VELQUIN_SYSTEM_ROOT at it, and at the end
// restores the variable before deleting the folder. The fixture holds one as a member, and since
// gtest builds a new fixture object for each test, so is the root new. The variable belongs to the
// whole process, so overlapping scopes must nest.
class ScopedSystemRoot {
public:
    ScopedSystemRoot() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velquin-root-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        m_Root = std::filesystem::canonical(tmpl);
        const char* old = std::getenv("VELQUIN_SYSTEM_ROOT");
        m_Had = old != nullptr;
        if (old) m_Old = old;
        ::setenv("VELQUIN_SYSTEM_ROOT", m_Root.c_str(), 1);
    }
    ~ScopedSystemRoot() {
        if (m_Had) ::setenv("VELQUIN_SYSTEM_ROOT", m_Old.c_str(), 1);
        else ::unsetenv("VELQUIN_SYSTEM_ROOT");
        // The error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_Root, ec);
    }
    ScopedSystemRoot(const ScopedSystemRoot&) = delete;
    ScopedSystemRoot& operator=(const ScopedSystemRoot&) = delete;

    const std::filesystem::path& Path() const { return m_Root; }

private:
    std::filesystem::path m_Root;
    std::string m_Old;
    bool m_Had = false;
};

class SystemRootTest : public ::testing::Test {
protected:
    const std::filesystem::path& Root() const { return m_Root.Path(); }

private:
    ScopedSystemRoot m_Root;
};

}  // namespace velquin::test
