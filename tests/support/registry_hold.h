// Another process's hold on the registry's write lock, as sqlite3's
// BEGIN EXCLUSIVE keeps it; let go when it ends.
#pragma once

#include <sqlite3.h>

#include "platform/win/registry.h"

namespace velquin::test {

class RegistryHold {
public:
    RegistryHold() {
        if (sqlite3_open_v2(win::RegistryPath().string().c_str(), &m_Db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            m_Held = sqlite3_exec(m_Db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~RegistryHold() {
        if (m_Held) sqlite3_exec(m_Db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_Db);
    }
    RegistryHold(const RegistryHold&) = delete;
    RegistryHold& operator=(const RegistryHold&) = delete;
    bool Held() const { return m_Held; }

private:
    sqlite3* m_Db = nullptr;
    bool m_Held = false;
};

}  // namespace velquin::test
