/*
 * Reads the interface path of a device-change record in place. CopyInterfaceName builds on
 * InterfaceName, whose view points into the record and must not outlive it.
 */
#include "platform/win/dbt.h"

#include <cstring>

namespace dbt {

std::u16string_view InterfaceName(LPARAM record) {
    const auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(record);
    if (!hdr || hdr->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return {};
    const auto* d = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(record);
    const std::size_t head = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    if (d->dbcc_size <= head) return {};
    // The name starts at offset 28, so a dbcc_size of 32 leaves (32 - 28) / 2 = 2 characters to
    // scan.
    const std::size_t room = (d->dbcc_size - head) / sizeof(WCHAR);
    const auto* name = reinterpret_cast<const WCHAR*>(reinterpret_cast<const char*>(d) + head);
    std::size_t n = 0;
    while (n < room && name[n] != 0) ++n;
    return std::u16string_view(name, n);
}

bool CopyInterfaceName(LPARAM record, WCHAR* buffer, std::size_t chars) {
    if (!buffer || chars == 0) return false;
    std::memset(buffer, 0, chars * sizeof(WCHAR));
    std::u16string_view name = InterfaceName(record);
    // A name of exactly chars characters is refused too: the last zero of the cleared buffer has
    // to remain as terminator.
    if (name.empty() || name.size() >= chars) return false;
    std::memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
    return true;
}

}  // namespace dbt
