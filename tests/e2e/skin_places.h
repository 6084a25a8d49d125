// Where the installed skin and language put a control, and the pictures its
// skin entry names: what an end-to-end test needs to find a control on the
// screen and to tell which face it shows.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace velquin::test::e2e {

// Notebook_App's page starts 50 pixels below the window's client top.
inline constexpr int kPageTop = 50;

struct Box {
    int x, y, w, h;
    int CenterX() const { return x + w / 2; }
    int CenterY() const { return y + h / 2; }
};

// The comma-separated fields of an entry, leading blanks dropped.
inline std::vector<std::string> Fields(const std::string& entry) {
    std::vector<std::string> fields;
    std::stringstream in(entry);
    for (std::string item; std::getline(in, item, ',');) {
        item.erase(0, item.find_first_not_of(' '));
        fields.push_back(item);
    }
    return fields;
}

// The last four fields of an entry: its place on the page, moved into the
// window's client area. An empty box when the entry is short.
inline Box Place(const std::vector<std::string>& fields) {
    if (fields.size() < 4) return {};
    auto at = [&](std::size_t fromEnd) { return std::atoi(fields[fields.size() - fromEnd].c_str()); };
    return {at(4), at(3) + kPageTop, at(2), at(1)};
}

// The value of a key of a plain-text INI file, empty when it is missing.
inline std::string PlainValue(const std::filesystem::path& file, const std::string& key) {
    const std::string text = ReadText(file);
    const std::size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() + 2;
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

class InstalledLooks {
public:
    // The program's folder and the skin in use under it ("Skin/Default").
    InstalledLooks(std::filesystem::path folder, std::string skin) : m_Folder(std::move(folder)), m_Skin(std::move(skin)) {}

    std::vector<std::string> SkinEntry(const std::string& control) const {
        return Fields(PlainValue(m_Folder / m_Skin / "SkinSetting.ini", control));
    }
    Box SkinBox(const std::string& control) const { return Place(SkinEntry(control)); }
    // One of the pictures an entry names; a null picture when it is not there.
    QImage SkinPicture(const std::string& control, std::size_t field) const {
        const std::vector<std::string> fields = SkinEntry(control);
        std::string file = field < fields.size() ? fields[field] : "";
        std::replace(file.begin(), file.end(), '\\', '/');
        return QImage(QString::fromStdString((m_Folder / m_Skin / file).string()));
    }
    // A caption's place in the installed English language, a UTF-16LE file.
    Box LanguageBox(const std::string& control) const {
        const std::string bytes = ReadText(m_Folder / "Language/English/Language.ini");
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        const std::size_t at = text.find(u"\n" + std::u16string(control.begin(), control.end()) + u"=");
        if (at == std::u16string::npos) return {};
        const std::u16string line = text.substr(at + 1, text.find_first_of(u"\r\n", at + 1) - at - 1);
        // The numbers are plain ASCII.
        return Place(Fields(std::string(line.begin(), line.end())));
    }

private:
    std::filesystem::path m_Folder;
    std::string m_Skin;
};

}  // namespace velquin::test::e2e
