// Windows-shaped file names of the system to the Linux paths the layer opens.
#pragma once

#include <string>

namespace vcl::detail {

// UTF-8 Linux path of a Windows-shaped name.
std::string MapFilePath(const std::u16string& windowsPath);
// Windows shape of a Linux path ("Z:\..." unless it lies under drive C).
std::u16string UnmapFilePath(const std::string& linuxPath);

}  // namespace vcl::detail
