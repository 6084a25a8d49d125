// The skin entry parser on outside text: a kind chosen by the first byte, the
// rest as the UTF-16 value text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shared/skins/component_skin.h"

namespace {

// The first input byte picks a row modulo the table's 27 names, so byte 28 selects Image2S_X.
// Reordering or adding rows changes which kind a saved input exercises.
const char16_t* const kNames[] = {
    u"Image_X",       u"Image2S_X",  u"Image4S_X",     u"ComboBox_X",    u"Label_X",          u"ScrollBar_X",
    u"LabelURL_X",    u"MenuItem_X", u"ImageXS_X",     u"ImageLinker_X", u"Notebook_X",       u"Edit_X",
    u"PageControl_X", u"Shape_X",    u"Panel_X",       u"Chart_X",       u"ShapeEx_X",        u"SpinEdit_X",
    u"ImagePad_X",    u"LabelPad_X", u"LabelURLPad_X", u"NotebookPad_X", u"PageControlPad_X", u"ShapePad_X",
    u"MenuItemPad_X", u"NoKind",     u"imagelist_X",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t kinds = sizeof(kNames) / sizeof(kNames[0]);
    std::u16string value;
    // Pairs are read low byte first, and an odd last byte is dropped: four input bytes give one
    // unit, from bytes 1 and 2. Unpaired surrogates can reach the parser too.
    for (std::size_t i = 1; i + 1 < size; i += 2) value.push_back(char16_t(data[i] | (data[i + 1] << 8)));

    SKIN_MGR::CComponentSkin entry(kNames[data[0] % kinds], value, u"Section");
    if (entry.m_SkinValue != value) std::abort();
    const int type = entry.Get_ComponentType();
    // Pad kinds are the types from 100 up, so type -1 must answer 0 here.
    if (entry.Is_PadComponent() != (type >= 100 ? 1 : 0)) std::abort();
    const bool pages = type == SKIN_MGR::SKIN_TYPE_NOTEBOOK || type == SKIN_MGR::SKIN_TYPE_PAGECONTROL ||
                       type == SKIN_MGR::SKIN_TYPE_NOTEBOOKPAD || type == SKIN_MGR::SKIN_TYPE_PAGECONTROLPAD;
    if (!pages && !entry.m_PageNames.empty()) std::abort();
    for (const std::u16string& page : entry.m_PageNames)
        if (page.empty() || page.front() == u' ' || page.back() == u' ') std::abort();
    // Type -1 must leave visibility, left position and text at these defaults, however much the
    // value text holds.
    if (type == -1 && (entry.m_Visible != 1 || entry.m_Left != -1 || !entry.m_Text.empty())) std::abort();

    // The conversions alone, on the same text.
    (void)SKIN_MGR::SkinDecimal(value);
    const std::int32_t hex = SKIN_MGR::SkinHexadecimal(value);
    (void)hex;
    return 0;
}
