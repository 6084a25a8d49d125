// The value grammar of Language.ini lines: kinds, escapes, token maps and the
// number conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/text.h"
#include "shared/languages/component_property.h"

using namespace MULTI_LANGUAGE_MGR;

namespace {

// Narrows a UTF-16 text so that a failure message can show which row broke; a std::ostream has no
// inserter for std::u16string.
std::string U8(const std::u16string& s) { return win::ToUtf8(s); }

// One row of the kind table: an entry name and the kind expected of it, with -1 for a name of no
// known kind.
struct KindCase {
    const char16_t* Name;
    int Kind;
};

TEST(LanguageEntryKind, PrefixBeforeTheFirstUnderscoreUpperCasedAsciiOnly) {
    // The name is cut at its first underscore. Label_URL_x therefore gives LABEL, while LabelURL_x
    // gives LABELURL. "Label" has no underscore and "_Label" has nothing before it, so both are
    // -1. The prefix must match as a whole: LABELS and IMAGE2S are not taken for LABEL and IMAGE.
    const KindCase cases[] = {
        {u"LABEL_x", LANGUAGE_COMPONENT_LABEL},      {u"Label_x", LANGUAGE_COMPONENT_LABEL},
        {u"label_x", LANGUAGE_COMPONENT_LABEL},      {u"LABELS_x", -1},
        {u"Label", -1},                              {u"_Label", -1},
        {u"Label_URL_x", LANGUAGE_COMPONENT_LABEL},  {u"LabelURL_x", LANGUAGE_COMPONENT_LABELURL},
        {u"LABELURLPAD_x", LANGUAGE_COMPONENT_LABELURLPAD},
        {u"LabelPad_x", LANGUAGE_COMPONENT_LABELPAD}, {u"Image_Logo", LANGUAGE_COMPONENT_IMAGE},
        {u"Text_Mic_Mute", LANGUAGE_COMPONENT_TEXT}, {u"MenuItem_Close", LANGUAGE_COMPONENT_MENUITEM},
        {u"Panel_A", LANGUAGE_COMPONENT_PANEL},      {u"Image2S_Agc_OnOff", -1},
        {u"Notebook_App", -1},
        // Only a to z fold: a dotless or accented letter keeps the prefix unknown.
        {u"Lab\u0131l_x", -1},                       {u"L\u00c1BEL_x", -1},
    };
    for (const KindCase& c : cases) {
        // The value is the same for every row, so the name alone decides the kind.
        CComponentProperty entry(c.Name, u"0,0,Text", u"S");
        EXPECT_EQ(entry.Get_ComponentType(), c.Kind) << U8(c.Name);
    }
}

TEST(LanguageEntryKind, UnknownKindKeepsEveryDefaultAndParseSaysTwo) {
    // Three ways to have no kind: no underscore, an unknown prefix, an empty prefix.
    for (const char16_t* name : {u"Logo", u"Foo_Bar", u"_x"}) {
        // The value starts with 0,0 and carries a text and a colour, so a parse under some
        // fallback kind would show up as a changed default below.
        CComponentProperty entry(name, u"0,0,Hello,FF0000,,,,Arial,9,1,1,2,3,4", u"S");
        EXPECT_EQ(entry.m_ComponentType, -1);
        EXPECT_EQ(entry.m_Visible, 1);
        EXPECT_EQ(entry.m_Transparent, 1);
        EXPECT_TRUE(entry.m_Text.empty());
        EXPECT_EQ(entry.m_StateColor[0], -1);
        EXPECT_EQ(entry.m_Left, -1);
        EXPECT_EQ(entry.Parse_LanguageValue(), 2);
    }
    // The contrast to the loop: a known kind answers 0, and parsing again after construction is
    // allowed.
    CComponentProperty label(u"Label_x", u"1,1,A", u"S");
    EXPECT_EQ(label.Parse_LanguageValue(), 0);
    // The three texts are kept as given.
    EXPECT_EQ(label.m_ComponentName, u"Label_x");
    EXPECT_EQ(label.m_TextValue, u"1,1,A");
    EXPECT_EQ(label.m_SectionName, u"S");
}

// One row of the split table: the raw value and the tokens expected after splitting and
// unescaping.
struct SplitCase {
    std::u16string Value;
    std::vector<std::u16string> Tokens;
};

TEST(LanguageEntrySplit, EscapesAndTheSplittingRule) {
    const std::u16string ph = kCommaPlaceholder;
    // A "%" goes and the character after it is taken literally, so "%%%," reads as "%%" then "%,"
    // and gives the one token "%,". A "%" at the end has nothing to protect and just goes. A comma
    // at either end of a gap still makes an empty token, but a value with nothing left, such as ""
    // or "%", makes none.
    const SplitCase cases[] = {
        {u"", {}},
        {u"1,,A", {u"1", u"", u"A"}},
        {u"A,", {u"A", u""}},
        {u"100%%", {u"100%"}},
        {u"a%,b,c", {u"a,b", u"c"}},
        {u"%x", {u"x"}},
        {u"ab%", {u"ab"}},
        {u"%", {}},
        {u"%%%,", {u"%,"}},
        {u"one\\ntwo", {u"one\ntwo"}},
        {u"a\\n\\nb", {u"a\n\nb"}},
        // A "%" just before "\n" goes; the line feed stays.
        {u"a%\\nb", {u"a\nb"}},
        // Only with a "%" in the value does the placeholder's text become a comma.
        {ph + u"x", {ph + u"x"}},
    };
    // Split_TextValue works on the value passed in, so one entry with an empty value of its own
    // serves all the rows.
    CComponentProperty entry(u"Label_x", u"", u"S");
    for (const SplitCase& c : cases) {
        // The old content shows that the output is replaced and not appended to, even where the
        // result has no tokens.
        std::vector<std::u16string> tokens{u"stale"};
        EXPECT_EQ(entry.Split_TextValue(c.Value, tokens), 0);
        EXPECT_EQ(tokens, c.Tokens) << U8(c.Value);
    }
    std::vector<std::u16string> tokens;
    // The "%%" puts a "%" in the value, so the placeholder turns into a comma too: the result is
    // the single token ",%". Text holding the placeholder is thus changed by an unrelated escape.
    entry.Split_TextValue(ph + u"%%", tokens);
    EXPECT_EQ(tokens, (std::vector<std::u16string>{u",%"}));
}

TEST(LanguageEntryNumbers, DecimalTokens) {
    // Leading white space, line feeds included, is skipped, then digits are read up to the first
    // other character; with no digits the result is 0. Overflow wraps: 4294967297 is 2^32 + 1 and
    // gives 1, and 2147483648 is 2^31 and gives INT32_MIN.
    const std::pair<const char16_t*, int> cases[] = {
        {u"+5", 5},    {u"-3", -3},   {u"7px", 7},   {u"abc", 0},     {u"", 0},
        {u"\n5", 5},   {u"1\n2", 1},  {u" \t-12", -12},
        {u"4294967297", 1},    // wraps as 32 bits
        {u"2147483648", INT32_MIN},
        {u"0x10", 0},
    };
    for (auto [text, value] : cases) EXPECT_EQ(Language_DecToInt(text), value) << U8(text);
}

TEST(LanguageEntryNumbers, HexTokens) {
    // Reading stops at the first character that is no hex digit, so 12G4 gives 0x12. Unlike the
    // decimal conversion, a value past 32 bits does not wrap: 100000000 is 2^32 and gives -1, not
    // 0. FFFFFFFF fits, but its bits are also those of -1, so it cannot be told from an unset
    // colour.
    const std::pair<const char16_t*, int> cases[] = {
        {u"ff0000", 0xFF0000},  {u"FF0000", 0xFF0000}, {u"0xFF0000", 0xFF0000},
        {u"0XfF0000", 0xFF0000}, {u"-1", -1},           {u"XYZ", 0},
        {u"FFFFFFFFF", -1},      // nine digits: past 32 bits, all bits set
        {u"FFFFFFFF", -1},       {u"100000000", -1},    {u"-FFFFFFFFF", -1},
        {u"-2", -2},             {u"+10", 16},          {u"12G4", 0x12},
        {u"0x", 0},              {u"\n0A", 10},
    };
    for (auto [text, value] : cases) EXPECT_EQ(Language_HexToInt(text), value) << U8(text);
}

TEST(LanguageEntryFields, WorkedExamples) {
    // A TEXT value runs visible, transparent, text, font name, size, style, colour, then the
    // position. It ends after the colour here, so m_Left keeps -1.
    CComponentProperty text(u"Text_Mic_Mute", u"1,1,Microphone off,Arial,9,1,FF0000", u"Microphone");
    EXPECT_EQ(text.m_ComponentType, LANGUAGE_COMPONENT_TEXT);
    EXPECT_EQ(text.m_Visible, 1);
    EXPECT_EQ(text.m_Transparent, 1);
    EXPECT_EQ(text.m_Text, u"Microphone off");
    EXPECT_EQ(text.m_FontName, u"Arial");
    EXPECT_EQ(text.m_FontSize, 9);
    EXPECT_EQ(text.m_FontStyle, 1);
    EXPECT_EQ(text.m_FontColor, 0xFF0000);
    EXPECT_EQ(text.m_Left, -1);

    // The "%," stays inside the text and "%%" becomes one percent sign, so the colours still start
    // at the fourth token. The third colour is written as -1 and the fourth left empty; both read
    // as -1.
    CComponentProperty label(u"Label_Info",
                             u"1,0,Volume%, balance and 100%% level,FFFFFF,C0C0C0,-1,,Arial,10,1",
                             u"AppMain");
    EXPECT_EQ(label.m_Transparent, 0);
    EXPECT_EQ(label.m_Text, u"Volume, balance and 100% level");
    EXPECT_EQ(label.m_StateColor[0], 0xFFFFFF);
    EXPECT_EQ(label.m_StateColor[1], 0xC0C0C0);
    EXPECT_EQ(label.m_StateColor[2], -1);
    EXPECT_EQ(label.m_StateColor[3], -1);
    EXPECT_EQ(label.m_FontName, u"Arial");
    EXPECT_EQ(label.m_FontSize, 10);
    EXPECT_EQ(label.m_FontStyle, 1);
    EXPECT_EQ(label.m_FontColor, -1);  // a LABEL has only its state colours
    EXPECT_EQ(label.m_Height, -1);

    // A MENUITEM has no transparent token: its text comes second, and m_Transparent keeps its
    // default 1. The three empty tokens hold the places of font name, size and style.
    CComponentProperty menu(u"MenuItem_Close", u"1,Close\\nwindow,,,,000000,FFFFFF,0078D7", u"AppMain");
    EXPECT_EQ(menu.m_Text, u"Close\nwindow");
    EXPECT_EQ(menu.m_Transparent, 1);
    // Black is 0 and so stays distinct from -1, which means no colour was given.
    EXPECT_EQ(menu.m_FontColor, 0);
    EXPECT_EQ(menu.m_SelectedFontColor, 0xFFFFFF);
    EXPECT_EQ(menu.m_SelectedBackColor, 0x0078D7);

    // An empty value has no tokens to apply; the kind still comes from the name.
    CComponentProperty image(u"Image_Logo", u"", u"AppMain");
    EXPECT_EQ(image.m_ComponentType, LANGUAGE_COMPONENT_IMAGE);
    EXPECT_EQ(image.m_Visible, 1);
    EXPECT_TRUE(image.m_ImageFile1.empty());
}

TEST(LanguageEntryFields, PaddedAndEmptyTokensHoldTheirPlaces) {
    // Language_DecToInt gives 0 for an empty string, so the 1 in m_Transparent shows that an empty
    // token leaves the default alone and is not converted.
    CComponentProperty a(u"Label_x", u"1,,Hello", u"S");
    EXPECT_EQ(a.m_Visible, 1);
    EXPECT_EQ(a.m_Transparent, 1);
    EXPECT_EQ(a.m_Text, u"Hello");

    // Numbers and text are both trimmed of spaces around the commas.
    CComponentProperty b(u"Label_x", u" 0 , 0 , Hi ", u"S");
    EXPECT_EQ(b.m_Visible, 0);
    EXPECT_EQ(b.m_Transparent, 0);
    EXPECT_EQ(b.m_Text, u"Hi");

    // Only spaces are trimmed: a tab stays in a text token.
    CComponentProperty c(u"Label_x", u"1,1,\tHi", u"S");
    EXPECT_EQ(c.m_Text, u"\tHi");

    // The trailing comma makes a fourth, empty token; the colour it stands for stays -1 and does
    // not become 0.
    CComponentProperty d(u"Label_x", u"1,1,A,", u"S");
    EXPECT_EQ(d.m_StateColor[0], -1);

    // A token of spaces alone counts as empty but keeps its place, so FF is still read as the
    // first state colour.
    CComponentProperty e(u"Label_x", u"1,1,   ,FF", u"S");
    EXPECT_TRUE(e.m_Text.empty());
    EXPECT_EQ(e.m_StateColor[0], 0xFF);
}

TEST(LanguageEntryFields, TokenMapPerKind) {
    // An IMAGE takes ten tokens; the eleventh, 99, is ignored.
    CComponentProperty image(u"Image_A", u"0,0,a.png,b.png,c.png,d.png,1,2,3,4,99", u"S");
    EXPECT_EQ(image.m_Visible, 0);
    EXPECT_EQ(image.m_ImageFile1, u"a.png");
    EXPECT_EQ(image.m_ImageFile4, u"d.png");
    EXPECT_EQ(image.m_Left, 1);
    EXPECT_EQ(image.m_Height, 4);
    EXPECT_TRUE(image.m_Text.empty());

    // The numbers differ from field to field, so a map shifted by one place would fail. The
    // fifteenth token, 14, lies past the height and is ignored.
    CComponentProperty label(u"Label_A", u"1,0,T,1,2,3,4,F,8,2,10,11,12,13,14", u"S");
    EXPECT_EQ((std::vector<int>(label.m_StateColor, label.m_StateColor + 4)),
              (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(label.m_FontName, u"F");
    EXPECT_EQ(label.m_FontSize, 8);
    EXPECT_EQ(label.m_FontStyle, 2);
    EXPECT_EQ((std::vector<int>{label.m_Left, label.m_Top, label.m_Width, label.m_Height}),
              (std::vector<int>{10, 11, 12, 13}));

    CComponentProperty text(u"Text_A", u"0,0,T,F,8,4,A0B0C0,1,2,3,4", u"S");
    EXPECT_EQ(text.m_FontColor, 0xA0B0C0);
    EXPECT_EQ(text.m_StateColor[0], -1);
    EXPECT_EQ(text.m_Height, 4);

    // The link takes the fourth place and moves the state colours and what follows one place on
    // from where a LABEL has them. A comma in a link needs the "%" like any other.
    CComponentProperty url(u"LabelURL_A", u"1,1,Site,https://velquin.example/a%,b,1,2,3,4,F,8,1,5,6,7,8", u"S");
    EXPECT_EQ(url.m_ComponentType, LANGUAGE_COMPONENT_LABELURL);
    EXPECT_EQ(url.m_Text, u"Site");
    EXPECT_EQ(url.m_Url, u"https://velquin.example/a,b");
    EXPECT_EQ(url.m_StateColor[3], 4);
    EXPECT_EQ(url.m_FontName, u"F");
    EXPECT_EQ(url.m_Left, 5);
    EXPECT_EQ(url.m_Height, 8);

    // Label_URL_ is a LABEL: its token 3 is a colour, not a link.
    CComponentProperty notUrl(u"Label_URL_A", u"1,1,Site,ABC", u"S");
    EXPECT_EQ(notUrl.m_ComponentType, LANGUAGE_COMPONENT_LABEL);
    EXPECT_TRUE(notUrl.m_Url.empty());
    EXPECT_EQ(notUrl.m_StateColor[0], 0xABC);

    // A PANEL has no transparent token either. Its own colour comes before the font and the font
    // colour after it, so the two must not be swapped.
    CComponentProperty panel(u"Panel_A", u"0,Caption,00FF00,F,8,1,0000FF,1,2,3,4", u"S");
    EXPECT_EQ(panel.m_Visible, 0);
    EXPECT_EQ(panel.m_Text, u"Caption");
    EXPECT_EQ(panel.m_PanelColor, 0x00FF00);
    EXPECT_EQ(panel.m_FontColor, 0x0000FF);
    EXPECT_EQ(panel.m_Transparent, 1);
    EXPECT_EQ(panel.m_Height, 4);

    // The pad kinds begin with two names and a number where a LABEL has its two flags, so
    // m_Visible and m_Transparent keep their default 1.
    CComponentProperty pad(u"LabelPad_A", u"Image_A,Label_B,3,T,1,2,3,4,F,8,1,5,6,7,8", u"S");
    EXPECT_EQ(pad.m_PadName1, u"Image_A");
    EXPECT_EQ(pad.m_PadName2, u"Label_B");
    EXPECT_EQ(pad.m_PadNumber, 3);
    EXPECT_EQ(pad.m_Text, u"T");
    EXPECT_EQ(pad.m_StateColor[0], 1);
    EXPECT_EQ(pad.m_FontSize, 8);
    EXPECT_EQ(pad.m_Left, 5);
    EXPECT_EQ(pad.m_Visible, 1);
    EXPECT_EQ(pad.m_Transparent, 1);

    // This is the LABELPAD order with the link put in after the text; the pad number may be
    // negative.
    CComponentProperty urlPad(u"LabelURLPad_A", u"P1,P2,-4,T,U,1,2,3,4,F,8,1,5,6,7,8", u"S");
    EXPECT_EQ(urlPad.m_PadNumber, -4);
    EXPECT_EQ(urlPad.m_Url, u"U");
    EXPECT_EQ(urlPad.m_StateColor[3], 4);
    EXPECT_EQ(urlPad.m_FontName, u"F");
    EXPECT_EQ(urlPad.m_FontStyle, 1);
    EXPECT_EQ(urlPad.m_Height, 8);

    // Tokens six to eight are the font colour, the selected font colour and the selected
    // background, here 1, 2 and 3. The 4 and 5 after them do not become a position.
    CComponentProperty menu(u"MenuItem_A", u"0,Caption,F,8,1,1,2,3,4,5", u"S");
    EXPECT_EQ(menu.m_Visible, 0);
    EXPECT_EQ(menu.m_Text, u"Caption");
    EXPECT_EQ(menu.m_SelectedBackColor, 3);
    EXPECT_EQ(menu.m_Left, -1);  // beyond its eighth token nothing is read
}

TEST(LanguageEntryFields, TextComponentDefaults) {
    // A bare CTextComponent starts with -1 in its number fields as the mark for "not given";
    // m_Transparent is the exception and starts at 1.
    CTextComponent t;
    EXPECT_TRUE(t.m_ComponentName.empty());
    EXPECT_EQ(t.m_Transparent, 1);
    EXPECT_TRUE(t.m_Text.empty());
    EXPECT_TRUE(t.m_FontName.empty());
    EXPECT_EQ((std::vector<int>{t.m_FontSize, t.m_FontStyle, t.m_FontColor, t.m_Left, t.m_Top,
                                t.m_Width, t.m_Height}),
              std::vector<int>(7, -1));
}

}  // namespace
