// Entry texts to kinds and fields.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shared/skins/component_skin.h"

using namespace SKIN_MGR;
using Strings = std::vector<std::u16string>;

namespace {

// One name and what the constructor must draw from it alone. The test pairs it with an empty
// value, so no token can touch these fields.
struct KindRow {
    const char16_t* name;
    int kind;
    int pad;
    const char16_t* padClass;
    // The style a kind starts with before any style token is read: 4 for LabelURL_ and LabelPad_,
    // and -1 (unset) for the others, LabelUrlPad_ included.
    int fontStyle;
};

// The kind comes from the whole text before the first "_", compared without regard to ASCII case.
// "image_App_Logo" therefore gives IMAGE and kind 0, while "ImageList_App" gives IMAGELIST, which
// matches no keyword although it begins like one. In this table the kinds from 100 up are the pad
// kinds, and only they carry a class name.
TEST(SkinEntryKind, FromTheNamePrefix) {
    const KindRow rows[] = {
        {u"Image_App_Logo", 0, 0, u"", -1},     {u"image_App_Logo", 0, 0, u"", -1},
        {u"IMAGE_App_Logo", 0, 0, u"", -1},     {u"Image2S_Agc_OnOff", 1, 0, u"", -1},
        {u"Image4S_Rotate", 2, 0, u"", -1},     {u"ComboBox_Lang", 3, 0, u"", -1},
        {u"Label_Agc", 4, 0, u"", -1},          {u"ScrollBar_X", 6, 0, u"", -1},
        {u"LabelURL_Home", 7, 0, u"", 4},       {u"MenuItem_LED_Rainbow", 8, 0, u"", -1},
        {u"ImageXS_Sf", 9, 0, u"", -1},         {u"ImageLinker_P0", 10, 0, u"", -1},
        {u"Notebook_App", 11, 0, u"", -1},      {u"Edit_Red", 12, 0, u"", -1},
        {u"PageControl_X", 13, 0, u"", -1},     {u"Shape_EQ_Bar", 14, 0, u"", -1},
        {u"Panel_X", 15, 0, u"", -1},           {u"Chart_X", 16, 0, u"", -1},
        {u"ShapeEx_X", 17, 0, u"", -1},         {u"SpinEdit_X", 18, 0, u"", -1},
        {u"ImagePad_X", 100, 1, u"TImage", -1}, {u"LabelPad_X", 101, 1, u"TLabel", 4},
        {u"LabelUrlPad_X", 102, 1, u"TLabelURL", -1}, {u"NotebookPad_X", 103, 1, u"TNotebook", -1},
        {u"PageControlPad_X", 104, 1, u"TPageControl", -1}, {u"ShapePad_X", 105, 1, u"TShape", -1},
        {u"MenuItemPad_X", 106, 1, u"TMenuItem", -1},
        // No kind: no "_", an empty prefix, a prefix that only begins like a keyword,
        // a letter outside a-z that upper-casing must not touch.
        {u"ImageApp", -1, 0, u"", -1},          {u"_Image_App", -1, 0, u"", -1},
        {u"ImageList_App", -1, 0, u"", -1},     {u"\u0131mage_App", -1, 0, u"", -1},
    };
    for (const KindRow& r : rows) {
        CComponentSkin e(r.name, u"", u"S");
        // Each UTF-16 unit is narrowed to one char, which is enough to recognise a row in a
        // failure message. The dotless i (0x131) loses its high byte and shows as "1".
        SCOPED_TRACE(std::string(e.m_ComponentName.begin(), e.m_ComponentName.end()));
        EXPECT_EQ(e.Get_ComponentType(), r.kind);
        EXPECT_EQ(e.Is_PadComponent(), r.pad);
        EXPECT_EQ(e.m_PadClassName, r.padClass);
        EXPECT_EQ(e.m_FontStyle, r.fontStyle);
        // The result tells whether the name had a kind, not whether tokens were found: these
        // values are empty, and still each known kind returns 0.
        EXPECT_EQ(e.Parse_SkinValue(), r.kind == -1 ? 1 : 0);
    }
}

// The value would be a complete one for an Image_ entry, and each token behind a checked field
// differs from that field's initial value. Were it parsed, visible would turn 0, transparent 1,
// the file a.png and left 1. The raw value and the section are stored all the same.
TEST(SkinEntryKind, NoKindSetsNoFieldFromTheValue) {
    CComponentSkin e(u"ImageList_App", u"0, 1, a.png, , , , 1, 2, 3, 4", u"S");
    EXPECT_EQ(e.m_Visible, 1);
    EXPECT_EQ(e.m_Transparent, 0);
    EXPECT_TRUE(e.m_ImageFile1.empty());
    EXPECT_EQ(e.m_Left, -1);
    EXPECT_EQ(e.m_SkinValue, u"0, 1, a.png, , , , 1, 2, 3, 4");
    EXPECT_EQ(e.m_SectionName, u"S");
}

// A name, which selects the token layout, a value to read by that layout, and a check of the
// finished entry. The checks capture nothing and see the entry as const, so they can only read
// what the constructor left.
struct FieldRow {
    const char16_t* name;
    const char16_t* value;
    std::function<void(const CComponentSkin&)> check;
};

// The position of a token has a meaning only together with the kind: left is token 6 for Image_, 5
// for ComboBox_ and 1 for Notebook_, counting from 0. Most checks look at a field near the end of
// the layout, since one token too many or too few before it would shift the number found there.
TEST(SkinEntryFields, OneRowPerKind) {
    const FieldRow rows[] = {
        {u"Image_A", u"1, 1, a.png, b.png, c.png, d.png, 1, 2, 3, 4, 98, 99",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_Transparent, 1);
             EXPECT_EQ(e.m_ImageFile1, u"a.png");
             EXPECT_EQ(e.m_ImageFile4, u"d.png");
             EXPECT_EQ(e.m_Height, 4);  // tokens 10 and 11 are ignored
         }},
        // An empty token keeps its index and its field's initial value.
        {u"Image_A", u"1,,a.png",
         [](const CComponentSkin& e) {
             // Were empty tokens dropped, a.png would move up to token 1 and be read as the
             // transparent flag.
             EXPECT_EQ(e.m_Transparent, 0);
             EXPECT_EQ(e.m_ImageFile1, u"a.png");
         }},
        {u"Image_A", u"",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_Visible, 1);
             EXPECT_EQ(e.m_Left, -1);
             EXPECT_TRUE(e.m_ImageFile1.empty());
         }},
        // Spaces trimmed, inner spaces and tabs kept; a token of spaces is empty.
        {u"Image_A", u"   , 1,  my pic.png ,\tb.png",
         [](const CComponentSkin& e) {
             // The token of spaces must count as absent. Read as a number it would give 0 and hide
             // the component.
             EXPECT_EQ(e.m_Visible, 1);
             EXPECT_EQ(e.m_ImageFile1, u"my pic.png");
             EXPECT_EQ(e.m_ImageFile2, u"\tb.png");
         }},
        {u"Image2S_Agc_OnOff", u"1, 1, Agc_Off.png, Agc_On.png, 24, 180, -1, -1",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_StateImageFile1, u"Agc_Off.png");
             EXPECT_EQ(e.m_StateImageFile2, u"Agc_On.png");
             EXPECT_EQ(e.m_Left, 24);
             EXPECT_EQ(e.m_Top, 180);
             // A written -1 ends up equal to the initial value, so after parsing it cannot be told
             // from a token left out.
             EXPECT_EQ(e.m_Width, -1);
             EXPECT_TRUE(e.m_ImageFile1.empty());
         }},
        {u"Image4S_R", u"1, 0, a, b, c, d, 5, 6, 7, 8",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_StateImageFile3, u"c");
             EXPECT_EQ(e.m_StateImageFile4, u"d");
             EXPECT_EQ(e.m_Height, 8);
         }},
        {u"ComboBox_L", u"1, Arial, 9, 1, 0000FF, 1, 2, 3, 4",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_FontName, u"Arial");
             EXPECT_EQ(e.m_FontSize, 9);
             EXPECT_EQ(e.m_FontStyle, 1);
             // Colours are read as hexadecimal and kept in the digit order of the text, while the
             // size next to them is decimal.
             EXPECT_EQ(e.m_FontColor, 0x0000FF);
             EXPECT_EQ(e.m_Left, 1);
         }},
        {u"Label_Agc", u"1, 1, Hello",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_Text, u"Hello");
             EXPECT_EQ(e.m_TextColor1, -1);
             EXPECT_TRUE(e.m_FontName.empty());
             EXPECT_EQ(e.m_Left, -1);
         }},
        {u"Label_Agc", u"1, 0, T, FF0000, 00FF00, 0000FF, 123456, Tahoma, 9, 3, 1, 2, 3, 4",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_TextColor1, 0xFF0000);
             EXPECT_EQ(e.m_TextColor4, 0x123456);
             EXPECT_EQ(e.m_FontStyle, 3);
             EXPECT_EQ(e.m_Height, 4);
         }},
        {u"ScrollBar_S", u"1, a.png, b.png, 10, 20, 30, 40, 1, 2, 3, 4",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_ScrollBarImageFile2, u"b.png");
             // This is a decimal field: read as hexadecimal, the token 40 would give 64.
             EXPECT_EQ(e.m_ScrollBarValue4, 40);
             EXPECT_EQ(e.m_Top, 2);
         }},
        {u"LabelURL_U", u"1, 0, Site, http://x, 1, 2, 3, 4, Arial, 8, , 1, 2, 3, 4",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_UrlText, u"http://x");
             EXPECT_EQ(e.m_TextColor4, 4);
             EXPECT_EQ(e.m_FontStyle, 4);  // underline stays without a style token
             EXPECT_EQ(e.m_Width, 3);
         }},
        {u"MenuItem_M", u"1, Text, Arial, 9, 2, FF, 00FF00, 0000FF, 8, 9",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_Text, u"Text");
             EXPECT_EQ(e.m_FontColor, 0xFF);
             EXPECT_EQ(e.m_MenuColor2, 0x0000FF);
             // This kind has no bounds, so the 8 and 9 after the colours must not land in left and
             // top.
             EXPECT_EQ(e.m_Left, -1);
         }},
        {u"ImageXS_X", u"1, 1, x.png, 1, 2, 3, 4, 5",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_ImageXSFile, u"x.png");
             EXPECT_EQ(e.m_Height, 4);
         }},
        {u"ImageLinker_P0", u"1, , 1, 2, 3, 4",
         [](const CComponentSkin& e) {
             EXPECT_TRUE(e.m_LinkerImageFile.empty());
             EXPECT_EQ(e.m_Left, 1);
         }},
        // Page-name tails: empty tokens append nothing, inner spaces stay.
        {u"Notebook_App", u"1, 0, 0, 400, 300, Main, , Set up ",
         [](const CComponentSkin& e) {
             // Page names start at token 5, right after the bounds, and run to the end of the
             // value, so all the fixed fields have to come before them.
             EXPECT_EQ(e.m_Width, 400);
             EXPECT_EQ(e.m_PageNames, (Strings{u"Main", u"Set up"}));
         }},
        {u"Notebook_App", u"1, 0, 0, 400, 300",
         [](const CComponentSkin& e) { EXPECT_TRUE(e.m_PageNames.empty()); }},
        {u"PageControl_P", u"1, -1, -1, -1, -1, General",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_Left, -1);
             EXPECT_EQ(e.m_PageNames, (Strings{u"General"}));
         }},
        {u"Edit_Red", u"1, FFFFFF, Arial, 9, 1, 0000FF, 10, 20, 60, 18",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_Color, 0xFFFFFF);
             EXPECT_EQ(e.m_FontColor, 0x0000FF);
             EXPECT_EQ(e.m_Height, 18);
         }},
        {u"Panel_P", u"1, FFFFFF, Arial, 9, 1, 0000FF, 10, 20, 60, 18",
         [](const CComponentSkin& e) { EXPECT_EQ(e.m_Color, 0xFFFFFF); }},
        {u"SpinEdit_S", u"1, FFFFFF, Arial, 9, 1, 0000FF, 10, 20, 60, 18",
         [](const CComponentSkin& e) { EXPECT_EQ(e.m_Top, 20); }},
        {u"Shape_S", u"1, 4, -1, 0, 0, 16, 16",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_ShapeType, 4);
             // The hexadecimal reading accepts a sign. That keeps -1 apart from black, which is 0,
             // as in the Chart_ row.
             EXPECT_EQ(e.m_BrushColor, -1);
             EXPECT_EQ(e.m_Width, 16);
         }},
        {u"ShapeEx_S", u"1, 4, 00FF00", [](const CComponentSkin& e) { EXPECT_EQ(e.m_BrushColor, 0x00FF00); }},
        {u"Chart_C", u"1, back.png, 000000",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_ChartImageFile, u"back.png");
             EXPECT_EQ(e.m_Color, 0);
             EXPECT_EQ(e.m_Left, -1);
         }},
        {u"ImagePad_I", u"Form1, Panel1, 2, a, b, c, d, 1, 2, 3, 4",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_PadFormName, u"Form1");
             EXPECT_EQ(e.m_PadParentName, u"Panel1");
             EXPECT_EQ(e.m_PadIndex, 2);
             EXPECT_EQ(e.m_ImageFile3, u"c");
             EXPECT_EQ(e.m_Height, 4);
             // Pad values open with form, parent and index instead of a visibility token, so
             // visible keeps its initial 1 and the first picture is token 3.
             EXPECT_EQ(e.m_Visible, 1);
         }},
        {u"ImagePad_I", u"Form1, Panel1",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_PadIndex, -1);
             EXPECT_EQ(e.m_Left, -1);
         }},
        {u"LabelPad_L", u"F, P, 1, Text, 1, 2, 3, 4, Arial, 9",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_Text, u"Text");
             EXPECT_EQ(e.m_FontSize, 9);
             EXPECT_EQ(e.m_FontStyle, 4);
         }},
        {u"LabelPad_L", u"F, P, 1, Text, 1, 2, 3, 4, Arial, 9, 1, 5, 6, 7, 8",
         [](const CComponentSkin& e) {
             // The style token replaces the initial 4. If the two were combined, the result would
             // be 5.
             EXPECT_EQ(e.m_FontStyle, 1);
             EXPECT_EQ(e.m_Height, 8);
         }},
        {u"LabelUrlPad_L", u"F, P, 1, Text, Url, 1, 2, 3, 4, Arial, 9",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_UrlText, u"Url");
             EXPECT_EQ(e.m_FontStyle, -1);
         }},
        {u"NotebookPad_N", u"Form1, Panel1, 2, 0, 0, 300, 200, A, B",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_Width, 300);
             EXPECT_EQ(e.m_PageNames, (Strings{u"A", u"B"}));
         }},
        {u"PageControlPad_N", u"Form1, Panel1, 2, 0, 0, 300, 200, A, B",
         [](const CComponentSkin& e) { EXPECT_EQ(e.m_PageNames, (Strings{u"A", u"B"})); }},
        {u"ShapePad_S", u"F, P, 3, 5, 112233, 1, 2, 3, 4",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_ShapeType, 5);
             EXPECT_EQ(e.m_BrushColor, 0x112233);
             EXPECT_EQ(e.m_Height, 4);
         }},
        {u"MenuItemPad_M", u"F, Popup, 1, Item, Arial, 9, 1, FF, 1, 2, 3, 4",
         [](const CComponentSkin& e) {
             EXPECT_EQ(e.m_Text, u"Item");
             // The colours are tokens 7 to 9 (FF, 1, 2), so the 2 that looks like a bound is the
             // second menu colour.
             EXPECT_EQ(e.m_MenuColor2, 2);
             EXPECT_EQ(e.m_Left, -1);  // no bounds tokens
         }},
    };
    for (const FieldRow& r : rows) {
        CComponentSkin e(r.name, r.value, u"S");
        // Several rows share a name, so the trace needs the value as well to tell which one
        // failed.
        SCOPED_TRACE(std::string(e.m_ComponentName.begin(), e.m_ComponentName.end()) + " = " +
                     std::string(e.m_SkinValue.begin(), e.m_SkinValue.end()));
        r.check(e);
    }
}

// The same text under both readings, since only the field decides whether a token is decimal or
// hexadecimal.
struct NumberRow {
    const char16_t* token;
    std::int32_t decimal;
    std::int32_t hexadecimal;
};

// Both readings skip leading blanks, take a sign and stop at the first character that is no digit
// of their base, with 0 if there was none: "0x10" is 0 in decimal, where x ends the number, and 16
// in hexadecimal. They differ past 32 bits. Decimal keeps the low 32 bits, so 4294967297 (2^32 +
// 1) gives 1 and 2147483648 gives INT32_MIN. Hexadecimal stops at FFFFFFFF, which is -1 as a
// signed number; the low bits of 4294967297 read as hexadecimal would be 94967297 instead.
TEST(SkinEntryNumbers, DecimalAndHexadecimalEdges) {
    const NumberRow rows[] = {
        {u"12px", 12, 0x12},          {u"abc", 0, 0xABC},          {u"0x10", 0, 0x10},
        {u"+7", 7, 7},                {u"-1", -1, -1},             {u"00FF00", 0, 0x00FF00},
        {u"0X00ff00", 0, 0x00FF00},   {u"FF8000", 0, 0xFF8000},    {u"1FFFFFFFF", 1, -1},
        {u"FFFFFFFF", 0, -1},         {u"\t 42", 42, 0x42},        {u"4294967297", 1, -1},
        {u"-0x10", 0, -16},           {u"0x", 0, 0},               {u"xyz", 0, 0},
        {u"2147483648", INT32_MIN, -1},
    };
    for (const NumberRow& r : rows) {
        std::u16string t(r.token);
        SCOPED_TRACE(std::string(t.begin(), t.end()));
        EXPECT_EQ(SkinDecimal(t), r.decimal);
        EXPECT_EQ(SkinHexadecimal(t), r.hexadecimal);
    }
}

// A token that is present but has no digits reads as 0, unlike an empty one, which leaves visible
// at 1. The transparent flag keeps the number as read, 12, and is not reduced to 0 or 1.
TEST(SkinEntryNumbers, AVisibilityTokenThatIsNoNumberHides) {
    CComponentSkin e(u"Image_A", u"abc, 12px", u"S");
    EXPECT_EQ(e.m_Visible, 0);
    EXPECT_EQ(e.m_Transparent, 12);
}

}  // namespace
