// The lighting panel of both main windows: its rows for the binder and its
// control lists, the menu items' looks, the texts the binder does not give,
// the mode-button faces, the type-2 window's owner-drawn mode menu and the
// pointer handling.
#include <algorithm>
#include <utility>
#include <vector>

#include "app/features/lighting/led_mgr.h"
#include "platform/vcl/vcl.h"
#include "platform/win/text.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace LED_MGR {

using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::LAYOUT_1;
using FEATURE_MGR::LAYOUT_2;
using FEATURE_MGR::LAYOUT_BOTH;
using FEATURE_MGR::STEP_HIDE;
using FEATURE_MGR::STEP_NONE;
using FEATURE_MGR::STEP_SKIN;
using FEATURE_MGR::STEP_TRANSPARENT;
using FEATURE_MGR::STEP_VISIBLE;

namespace {

// The section name passed with every language and skin look-up made here; the control or menu item
// name picks the entry inside it.
constexpr char16_t kSection[] = u"LED";

// Mode order 0 to 6.
// The mode captions' room from their buttons' sides; the mode box has its
// corner mark to keep clear of.
constexpr int kModeLabelMargin = 6;
constexpr int kModeBoxMargin = 10;
// The mode menu: its text from the frame, and its place below the mode box.
constexpr int kMenuPadX = 14;
// Counted above and below the text, so an item is 10 pixels taller than its text. The mark of the
// mode in use is inset by the same amount.
constexpr int kMenuPadY = 5;
// Used twice: for where the menu opens and for which part of the background picture its items
// copy. Both must use the same gap, or the picture would no longer line up with the window behind
// the menu.
constexpr int kMenuGap = 3;
// The index is the mode number, so this table and the label, menu name and caption tables must
// keep one order. A mode found by name in one of them is used as an index into the others.
constexpr const char16_t* kModeImages[LED_MODE_COUNT] = {
    u"Image_LED_Off_Mode_Button",     u"Image_LED_Single_Mode_Button",        u"Image_LED_Blink_Mode_Button",
    u"Image_LED_Breathe_Mode_Button", u"Image_LED_Rainbow_Mode_Button",       u"Image_LED_Multi_Breathe_Mode_Button",
    u"Image_LED_Ring_Mode_Button"};
constexpr const char16_t* kModeLabels[LED_MODE_COUNT] = {
    u"Label_LED_Off_Mode_Button",     u"Label_LED_Single_Mode_Button",        u"Label_LED_Blink_Mode_Button",
    u"Label_LED_Breathe_Mode_Button", u"Label_LED_Rainbow_Mode_Button",       u"Label_LED_Multi_Breathe_Mode_Button",
    u"Label_LED_Ring_Mode_Button"};
// These names do two jobs: they are the keys of the items' texts and fonts in the language data,
// and the drawing and click handlers turn them back into a mode through Mode_Of.
constexpr const char16_t* kMenuNames[LED_MODE_COUNT] = {
    u"MenuItem_LED_Off",     u"MenuItem_LED_SingleColorBright", u"MenuItem_LED_SingleColorBlink",
    u"MenuItem_LED_SingleColorBreath", u"MenuItem_LED_Rainbow", u"MenuItem_LED_MultiColorBreath",
    u"MenuItem_LED_Ring"};
// The captions the items are created with. The owner drawing does not read them; it takes its text
// from the language data by item name.
constexpr const char16_t* kMenuCaptions[LED_MODE_COUNT] = {
    u"OFF", u"Single Color Bright", u"Single Color Blink", u"Single Color Breath", u"Rainbow", u"Multi Color Breath",
    u"Ring"};

// The table counts from 0 and the LEDs from 1: position 0 is LED 1 and position 15 is LED 16.
constexpr const char16_t* kSwatches[LED_MAX_NUMBER] = {
    u"Image_LED_ColorLED1",  u"Image_LED_ColorLED2",  u"Image_LED_ColorLED3",  u"Image_LED_ColorLED4",
    u"Image_LED_ColorLED5",  u"Image_LED_ColorLED6",  u"Image_LED_ColorLED7",  u"Image_LED_ColorLED8",
    u"Image_LED_ColorLED9",  u"Image_LED_ColorLED10", u"Image_LED_ColorLED11", u"Image_LED_ColorLED12",
    u"Image_LED_ColorLED13", u"Image_LED_ColorLED14", u"Image_LED_ColorLED15", u"Image_LED_ColorLED16"};

// Every control of the panel that the manager reaches by name, found once,
// and the binder's steps it takes part in. The type-1 window's page tab
// (Label_LED_Caption) is the window's own.
constexpr _PANEL_CONTROL kControls[] = {
    {u"Image_LED_Mode_Button", _BINDING::IMAGE, LAYOUT_2},
    {u"Label_LED_Mode_Button", _BINDING::LANGUAGE_LABEL, LAYOUT_2},
    // The ring keeps the form's visibility and transparency; its picture is
    // the one its pixels are read from.
    {.Name = u"Image_LED_Circle_Palette", .Binding = _BINDING::IMAGE, .Layouts = LAYOUT_2,
     .Steps = STEP_HIDE | STEP_SKIN},
    // The picked colour: the mode view fills it.
    {.Name = u"Shape_LED_Select_Color", .Binding = _BINDING::SHAPE, .Layouts = LAYOUT_2, .Steps = STEP_HIDE},
    // The cover of a device without lighting: the device step gives its
    // picture, and it stays when the panel is hidden.
    {.Name = u"Image_LED_Logo_Pad", .Binding = _BINDING::IMAGE, .Layouts = LAYOUT_2,
     .Steps = STEP_VISIBLE | STEP_TRANSPARENT},
    {.Name = u"Label_LED_Logo_Pad", .Binding = _BINDING::LANGUAGE_LABEL, .Layouts = LAYOUT_2, .Steps = STEP_NONE},
    {u"Label_LED_Caption", _BINDING::LANGUAGE_LABEL, LAYOUT_2},
    {u"Image_LED_Save_Button", _BINDING::IMAGE},
    {u"Image_LED_Reset_Button", _BINDING::IMAGE},
    {u"Image_LED_Speed_Bar", _BINDING::IMAGE},
    {u"Image_LED_Speed_Thumb", _BINDING::IMAGE},
    {u"Shape_LED_Speed_Bar", _BINDING::SHAPE, LAYOUT_2},
    // The type-1 fill keeps its designed colour and bounds.
    {.Name = u"Shape_LED_Speed_Bar", .Binding = _BINDING::SHAPE, .Layouts = LAYOUT_1,
     .Steps = STEP_HIDE | STEP_VISIBLE},
    {u"Label_LED_Speed_Value", _BINDING::SKIN_LABEL},
    {u"Label_LED_Save_Button", _BINDING::LANGUAGE_LABEL},
    {u"Label_LED_Reset_Button", _BINDING::LANGUAGE_LABEL},
    {u"Label_LED_Slow_Speed", _BINDING::LANGUAGE_LABEL},
    {u"Label_LED_Fast_Speed", _BINDING::LANGUAGE_LABEL},
    {u"Label_LED_Select_Color", _BINDING::LANGUAGE_LABEL},
    {u"Image_LED_Off_Mode_Button", _BINDING::IMAGE},
    {u"Image_LED_Single_Mode_Button", _BINDING::IMAGE},
    {u"Image_LED_Blink_Mode_Button", _BINDING::IMAGE},
    {u"Image_LED_Breathe_Mode_Button", _BINDING::IMAGE},
    {u"Image_LED_Rainbow_Mode_Button", _BINDING::IMAGE},
    {u"Image_LED_Multi_Breathe_Mode_Button", _BINDING::IMAGE},
    {u"Image_LED_Ring_Mode_Button", _BINDING::IMAGE},
    {u"Label_LED_Off_Mode_Button", _BINDING::LANGUAGE_LABEL},
    {u"Label_LED_Single_Mode_Button", _BINDING::LANGUAGE_LABEL},
    {u"Label_LED_Blink_Mode_Button", _BINDING::LANGUAGE_LABEL},
    {u"Label_LED_Breathe_Mode_Button", _BINDING::LANGUAGE_LABEL},
    {u"Label_LED_Rainbow_Mode_Button", _BINDING::LANGUAGE_LABEL},
    {u"Label_LED_Multi_Breathe_Mode_Button", _BINDING::LANGUAGE_LABEL},
    {u"Label_LED_Ring_Mode_Button", _BINDING::LANGUAGE_LABEL},
    {u"Image_LED_ColorLED1", _BINDING::IMAGE},  {u"Image_LED_ColorLED2", _BINDING::IMAGE},
    {u"Image_LED_ColorLED3", _BINDING::IMAGE},  {u"Image_LED_ColorLED4", _BINDING::IMAGE},
    {u"Image_LED_ColorLED5", _BINDING::IMAGE},  {u"Image_LED_ColorLED6", _BINDING::IMAGE},
    {u"Image_LED_ColorLED7", _BINDING::IMAGE},  {u"Image_LED_ColorLED8", _BINDING::IMAGE},
    {u"Image_LED_ColorLED9", _BINDING::IMAGE},  {u"Image_LED_ColorLED10", _BINDING::IMAGE},
    {u"Image_LED_ColorLED11", _BINDING::IMAGE}, {u"Image_LED_ColorLED12", _BINDING::IMAGE},
    {u"Image_LED_ColorLED13", _BINDING::IMAGE}, {u"Image_LED_ColorLED14", _BINDING::IMAGE},
    {u"Image_LED_ColorLED15", _BINDING::IMAGE}, {u"Image_LED_ColorLED16", _BINDING::IMAGE},
};

// Gives the position of the name in the table, or -1 when it is not there. For the mode tables
// that position is the mode itself; for kSwatches it is the LED number less one, so callers there
// test only whether it is negative.
template <std::size_t N>
int Mode_Of(const std::u16string& name, const char16_t* const (&names)[N]) {
    for (int m = 0; m < int(N); ++m)
        if (name == names[m]) return m;
    return -1;
}

// A null sender, or one that is no component, gives an empty name. That matches no table entry, so
// the handlers treat it as a control that is not theirs.
std::u16string Name_Of(TObject* sender) {
    const auto* component = dynamic_cast<TComponent*>(sender);
    return component ? component->Name() : std::u16string();
}

bool Valid_Mode(int mode) { return mode >= 0 && mode < LED_MODE_COUNT; }

}  // namespace

// The span points into a constant table with static storage, so it stays valid for the whole run.
std::span<const _PANEL_CONTROL> CLedMgr::Panel_Rows() { return kControls; }

// The body stands in this source file, so other files can use only the types instantiated below. A
// further control type needs its own line there, or its callers will not link.
template <class T>
T* CLedMgr::Control(const char16_t* name) const {
    return Panel_Control<T>(name);
}
template TImage* CLedMgr::Control<TImage>(const char16_t*) const;
template TShape* CLedMgr::Control<TShape>(const char16_t*) const;
template TLabel* CLedMgr::Control<TLabel>(const char16_t*) const;
template TControl* CLedMgr::Control<TControl>(const char16_t*) const;

// LED numbers start at 1, so LED 5 is read from position 4. The result is null for a number
// outside the list, and also for a swatch the window lacks, because the list keeps a null in that
// place.
TImage* CLedMgr::Swatch(int led) const {
    if (led < 1 || std::size_t(led) > m_ColorLedList.size()) return nullptr;
    return dynamic_cast<TImage*>(m_ColorLedList[std::size_t(led - 1)]);
}

// ---- Lists ----

int CLedMgr::After_Get_Config_Setting_FromINI() {
    // Only the type-2 window has the mode menu. Any error code from creating it is logged and
    // handed on as 1.
    if (m_UIType != 2) return 0;
    if (int r = LED_Create_PopupMenuItem()) {
        FEATURE_MGR::Log_Line(u"***** CLedMgr::LED_Create_PopupMenuItem ERROR! (ret = %d) *****", r);
        return 1;
    }
    return 0;
}

// The binder's rows are found first; the lists are the lighting's own view
// of them, in the order and at the positions its readers index by mode.
int CLedMgr::Set_ControlList() {
    CFeatureMgr::Set_ControlList();
    // Emptied first, so that a repeated call rebuilds the lists instead of appending a second set.
    for (auto* list : {&m_ControlList, &m_LabelList, &m_ColorLedList, &m_ModeButtonList}) list->clear();
    m_MenuItemList.clear();
    // Leaves out a control that is not found, so lists filled this way have no fixed positions.
    // The lists read by mode or LED number use push_back directly and keep a null instead, which
    // holds the later entries in place.
    auto add = [this](std::vector<TControl*>& list, const char16_t* name) {
        if (auto* c = Control<TControl>(name)) list.push_back(c);
    };
    if (m_UIType == 2) {
        for (const char16_t* name : {u"Image_LED_Mode_Button", u"Image_LED_Circle_Palette",
                                     u"Image_LED_Ring_Mode_Button", u"Image_LED_Single_Mode_Button",
                                     u"Image_LED_Breathe_Mode_Button", u"Image_LED_Blink_Mode_Button",
                                     u"Image_LED_Multi_Breathe_Mode_Button", u"Image_LED_Rainbow_Mode_Button",
                                     u"Image_LED_Off_Mode_Button", u"Shape_LED_Select_Color"})
            add(m_ControlList, name);
    }
    for (const char16_t* name : {u"Image_LED_Save_Button", u"Image_LED_Reset_Button", u"Image_LED_Speed_Bar",
                                 u"Image_LED_Speed_Thumb", u"Shape_LED_Speed_Bar", u"Label_LED_Speed_Value"})
        add(m_ControlList, name);
    // Positions 0 to 6 are the modes' labels: readers index them by mode.
    for (const char16_t* name : kModeLabels) m_LabelList.push_back(Control<TControl>(name));
    if (m_UIType == 2)
        for (const char16_t* name : {u"Label_LED_Mode_Button", u"Label_LED_Caption"}) add(m_LabelList, name);
    for (const char16_t* name : {u"Label_LED_Save_Button", u"Label_LED_Reset_Button", u"Label_LED_Slow_Speed",
                                 u"Label_LED_Fast_Speed", u"Label_LED_Select_Color"})
        add(m_LabelList, name);
    // A missing swatch stays as a null entry; dropping it would shift each later LED by one and
    // make Swatch return the wrong image.
    for (const char16_t* name : kSwatches) m_ColorLedList.push_back(Control<TControl>(name));
    // The Tag carries the LED number, 1 to 16, and the double-click handler reads it back to know
    // which colour to edit.
    for (std::size_t p = 0; p < m_ColorLedList.size(); ++p)
        if (m_ColorLedList[p]) m_ColorLedList[p]->Tag = NativeInt(p + 1);
    // The pointers are copied as they stand now, so the items must have been created before this
    // runs. They go in by mode number, which is how Show_ModeCaption reads them. In the type-1
    // window the list stays empty.
    if (m_UIType == 2)
        for (TMenuItem* item : {m_MenuItem_LED_Off, m_MenuItem_LED_SingleColorBright, m_MenuItem_LED_SingleColorBlink,
                                m_MenuItem_LED_SingleColorBreath, m_MenuItem_LED_Rainbow,
                                m_MenuItem_LED_MultiColorBreath, m_MenuItem_LED_Ring})
            m_MenuItemList.push_back(item);
    for (const char16_t* name : kModeImages) m_ModeButtonList.push_back(Control<TControl>(name));
    return 0;
}

int CLedMgr::Set_ControlList_Invisible() {
    // The type-1 window's mode buttons are hidden too, though in no other list.
    PANEL_BINDER::Hide_All(m_BoundPanel);
    return 0;
}

// ---- Visibility, language ----

// The mode menu's items follow the language beside the panel's rows.
int CLedMgr::Set_ComponentVisible_UI() {
    CFeatureMgr::Set_ComponentVisible_UI();
    // The menu items are not rows of the panel table, so they need this call of their own; it is
    // left out when the lighting is not used.
    if (m_Config.m_VisibleType != 0) PANEL_BINDER::Bind_MenuVisible(m_MenuItemList, Looks(), kSection);
    return 0;
}

int CLedMgr::Select_Language_UI() {
    if (m_Config.m_VisibleType == 0) return 0;
    CFeatureMgr::Select_Language_UI();
    if (m_UIType == 2) {
        // Each caption is paired with the button it stands on, so that the fitting can measure the
        // one against the other.
        std::vector<_CAPTION_ON> modes;
        for (int mode = 0; mode < LED_MODE_COUNT; ++mode)
            modes.push_back({Control<TLabel>(kModeLabels[mode]), Control<TImage>(kModeImages[mode])});
        Fit_Captions(modes, kModeLabelMargin);
        // The mode box's label is itself a language row, so the name of the current mode is
        // written after the base pass, over whatever that pass gave the label.
        Show_ModeCaption(m_CurrentMode);
        PANEL_BINDER::Bind_MenuLanguage(m_MenuItemList, Looks(), kSection);
        // Only a cover that shows has its words up.
        if (auto* words = Control<TLabel>(u"Label_LED_Logo_Pad"); words && words->Visible) Show_CoverWords();
    }
    if (m_UIType == 1) {
        // The type-1 design has the slow end left and the fast end right,
        // its names the other way round: Label_LED_Fast_Speed stands left
        // and reads what the language gives the slow end.
        for (auto [name, from] : {std::pair{u"Label_LED_Fast_Speed", u"Label_LED_Slow_Speed"},
                                  std::pair{u"Label_LED_Slow_Speed", u"Label_LED_Fast_Speed"}}) {
            const std::u16string text = m_LanguageMgr->Get_ComponentText(*m_LanguageName, from, kSection);
            // An empty text leaves the label's caption as it was, so a language without the entry
            // does not blank it.
            if (auto* label = Control<TLabel>(name); label && !text.empty()) label->Caption = text;
        }
    }
    // Passing the same mode twice repaints just that mode's button and label, ending in the chosen
    // look.
    Set_ModeButton_UI(m_CurrentMode, m_CurrentMode);
    return 0;
}

// Puts the old mode's label and button back to the plain look, 0, and gives the new mode's the
// chosen look, 3. The old one goes first on purpose: with both equal to 2, label and image are set
// to 0 and then to 3, so the mode ends up marked. In the other order it would end up plain.
int CLedMgr::Set_ModeButton_UI(int oldMode, int newMode) {
    // The cast turns a negative mode into a very large number, so one comparison rejects both ends
    // of the range. An invalid mode skips its half of the work and never indexes the name tables.
    const bool oldValid = unsigned(oldMode) < unsigned(LED_MODE_COUNT);
    const bool newValid = unsigned(newMode) < unsigned(LED_MODE_COUNT);
    auto label = [this](int mode, int colour) {
        if (auto* l = Control<TControl>(kModeLabels[mode]))
            m_LanguageMgr->Set_ControlText(l, colour, *m_LanguageName, kSection, 8);
    };
    auto image = [this](int mode, int state) {
        if (auto* i = Control<TImage>(kModeImages[mode]))
            m_SkinMgr->Set_ImageSkin(i, state, *m_SkinFolderPath, *m_SkinName, kSection, 1);
    };
    if (oldValid) label(oldMode, 0);
    if (newValid) label(newMode, 3);
    if (oldValid) image(oldMode, 0);
    if (newValid) image(newMode, 3);
    return 0;
}

// The mode box names the mode in the language's font, made smaller for a
// name that would not keep clear of the box's corner mark.
void CLedMgr::Show_ModeCaption(int mode) {
    // Needs the label, its button and a menu item for the mode; if one is missing, the box keeps
    // its present text. The type-1 window always leaves here, since its menu item list is empty.
    auto* label = Control<TLabel>(u"Label_LED_Mode_Button");
    auto* button = Control<TImage>(u"Image_LED_Mode_Button");
    if (!label || !button || !Valid_Mode(mode) || std::size_t(mode) >= m_MenuItemList.size() ||
        !m_MenuItemList[std::size_t(mode)])
        return;
    // The size is set back to the language's own before the new text is fitted. Without this, a
    // short name that follows a long one would keep the smaller size. A size of -1 means the
    // language gives none.
    const int size = m_LanguageMgr->Get_ComponentFont(*m_LanguageName, label->Name(), kSection).m_Size;
    if (size != -1) label->Font->Size = size;
    // Looked up under the menu item's name, so the box and the menu show the same text for a mode.
    label->Caption =
        m_LanguageMgr->Get_ComponentText(*m_LanguageName, m_MenuItemList[std::size_t(mode)]->Name(), kSection);
    const _CAPTION_ON caption[] = {{label, button}};
    Fit_Captions(caption, kModeBoxMargin);
}

// ---- Mode menu ----

int CLedMgr::LED_Create_PopupMenuItem() {
    TForm* form = Form();
    auto* menu = form ? dynamic_cast<TPopupMenu*>(form->FindComponent(u"PopupMenu_LED_Mode")) : nullptr;
    // Addresses of the named members in mode order, so the loop can fill each of them together
    // with the array entry for the same mode.
    TMenuItem** named[LED_MODE_COUNT] = {&m_MenuItem_LED_Off,          &m_MenuItem_LED_SingleColorBright,
                                         &m_MenuItem_LED_SingleColorBlink, &m_MenuItem_LED_SingleColorBreath,
                                         &m_MenuItem_LED_Rainbow,      &m_MenuItem_LED_MultiColorBreath,
                                         &m_MenuItem_LED_Ring};
    for (int i = 0; i < LED_MODE_COUNT; ++i) {
        if (!menu) return 1;
        // The menu owns the item and frees it. Owning does not show it: the item enters the menu
        // only when LED_Add_PopupMenuItem adds it.
        auto* item = new TMenuItem(menu);
        m_ModeMenuItems[i] = item;
        // The three handlers hold this manager's pointer, so the manager must live as long as the
        // menu can call them.
        item->OnMeasureItem = [this](TObject* s, TCanvas* c, int& w, int& h) { MenuItem_LED_MeasureItem(s, c, w, h); };
        item->OnDrawItem = [this](TObject* s, TCanvas* c, const TRect& r, bool sel) { MenuItem_LED_DrawItem(s, c, r, sel); };
        item->OnClick = [this](TObject* s) { MenuItem_LED_Click(s); };
        // With the radio setting, a click checks this item and clears the others of its group.
        item->AutoCheck = true;
        item->RadioItem = true;
        item->Tag = i;
        item->Caption = kMenuCaptions[i];
        item->Name = kMenuNames[i];
        *named[i] = item;
    }
    return 0;
}

int CLedMgr::LED_Add_PopupMenuItem(_LED_CONFIG* config) {
    TForm* form = Form();
    auto* menu = form ? dynamic_cast<TPopupMenu*>(form->FindComponent(u"PopupMenu_LED_Mode")) : nullptr;
    if (!menu) return 0;
    // Adds the items in the order the configuration lists the modes, and a mode it does not list
    // stays out of the menu. With a sequence of 1, 3, 3, 9 the menu gets the items of modes 1 and
    // 3: the second 3 already has a parent, and 9 is no mode. A later call therefore adds missing
    // items but does not reorder those already there.
    for (int p = 0; p < m_ModeSequenceCount && p < LED_MODE_COUNT; ++p) {
        const int mode = config->m_ModeSequence[p];
        TMenuItem* item = Valid_Mode(mode) ? m_ModeMenuItems[mode] : nullptr;
        // One item has one place in the menu.
        if (item && item->Parent() == nullptr) menu->Items->Add(item);
    }
    return 0;
}

namespace {
// The language entry's font on the canvas; its text back.
std::u16string Apply_ItemFont(MULTI_LANGUAGE_MGR::CLanguageMgr* languages, const std::u16string& language,
                              TObject* sender, TCanvas* canvas, SKIN_MGR::_FONT_DATA& font) {
    // Measuring and drawing both come through here, so the width is worked out in the font the
    // text is later drawn with. An empty font name or a size of -1 leaves the canvas as it is. The
    // font data goes back to the caller, which needs its colours.
    const std::u16string name = Name_Of(sender);
    const std::u16string text = languages->Get_ComponentText(language, name, kSection);
    font = languages->Get_ComponentFont(language, name, kSection);
    if (!font.m_Name.empty()) canvas->Font->Name = font.m_Name;
    if (font.m_Size != -1) canvas->Font->Size = font.m_Size;
    return text;
}
// Keeps only the three colour bytes. Callers test for -1, the mark of a colour not given, before
// they convert, since after the mask it would pass for a real colour.
TColor Canvas_Colour(int rgb) { return TColor(SKIN_MGR::RGB_To_Color(rgb) & 0xFFFFFF); }
}  // namespace

void CLedMgr::MenuItem_LED_MeasureItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height) {
    if (!ACanvas) return;
    SKIN_MGR::_FONT_DATA font;
    // The font must be on the canvas before the text is measured; here it is, because the argument
    // is evaluated before TextExtent runs.
    const TSize size = ACanvas->TextExtent(Apply_ItemFont(m_LanguageMgr, *m_LanguageName, Sender, ACanvas, font));
    // A text 80 wide and 16 high gives 80 + 28 = 108 by 16 + 10 = 26. If the mode box is 120 wide,
    // the item becomes 120 by 26.
    Width = size.cx + 2 * kMenuPadX;
    // No narrower than the mode box it hangs from.
    if (auto* button = Control<TImage>(u"Image_LED_Mode_Button")) Width = std::max(Width, int(button->Width));
    Height = size.cy + 2 * kMenuPadY;
}

namespace {
// Whether the item is the first or the last one the menu shows: the frame
// of the menu is drawn by its items, its top by the first, its foot by the last.
std::pair<bool, bool> Menu_Ends(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    TMenuItem* parent = item ? item->Parent() : nullptr;
    // An item outside a menu counts as both ends and so gets a closed frame.
    if (!parent) return {true, true};
    // Hidden items are passed over, so the frame closes on what is seen: with items 0 to 4 and
    // item 0 hidden, the first is 1 and the last is 4.
    int first = -1, last = -1;
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Items(i)->Visible) {
            if (first < 0) first = i;
            last = i;
        }
    const int at = parent->IndexOf(item);
    return {at == first, at == last};
}
}  // namespace

void CLedMgr::MenuItem_LED_DrawItem(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected) {
    if (!ACanvas) return;
    SKIN_MGR::_FONT_DATA font;
    const std::u16string text = Apply_ItemFont(m_LanguageMgr, *m_LanguageName, Sender, ACanvas, font);
    const bool current = Mode_Of(Name_Of(Sender), kMenuNames) == m_CurrentMode;
    // The one colour for the selection fill, the mode mark and the frame; the system highlight
    // stands in when the language entry gives none.
    const TColor accent = font.m_MenuColor2 != -1 ? Canvas_Colour(font.m_MenuColor2) : clHighlight;
    auto* button = Control<TImage>(u"Image_LED_Mode_Button");
    if (Selected) {
        ACanvas->Brush->Color = accent;
        ACanvas->Brush->Style = bsSolid;
        ACanvas->FillRect(ARect);
        if (font.m_MenuColor1 != -1) ACanvas->Font->Color = Canvas_Colour(font.m_MenuColor1);
    } else {
        // Without a background picture the menu's own background stays.
        if (button && m_MenuBackground && !m_MenuBackground->Empty()) {
            // The picture is read at the mode box's own coordinates, just where the menu hangs.
            // For a box at left 20, top 100 and height 30, the source starts at 20, 133. It has
            // the item's size, so nothing is stretched.
            const int left = button->Left, top = button->Top + button->Height + kMenuGap;
            const TRect source{left, top, left + (ARect.Right - ARect.Left), top + (ARect.Bottom - ARect.Top)};
            ACanvas->CopyRect(ARect, m_MenuBackground->Canvas(), source);
        }
        // The mode in use is told by the accent, as the mode buttons tell it.
        if (current) ACanvas->Font->Color = accent;
        else if (font.m_Color != -1) ACanvas->Font->Color = Canvas_Colour(font.m_Color);
    }
    if (current) {
        // On a selected item the background is already the accent, so the mark takes the selected
        // text's colour, if there is one, to stay visible.
        ACanvas->Brush->Color = Selected && font.m_MenuColor1 != -1 ? Canvas_Colour(font.m_MenuColor1) : accent;
        ACanvas->Brush->Style = bsSolid;
        // A bar 3 pixels wide, from 5 to 8, inside the 14 pixels kept free left of the text.
        ACanvas->FillRect({ARect.Left + 5, ARect.Top + kMenuPadY, ARect.Left + 8, ARect.Bottom - kMenuPadY});
    }
    // With a solid brush, TextOut would paint a box behind the letters, over the fill or the
    // picture just drawn.
    ACanvas->Brush->Style = bsClear;
    ACanvas->TextOut(ARect.Left + kMenuPadX, ARect.Top + kMenuPadY, text);
    const auto [first, last] = Menu_Ends(Sender);
    // The frame comes last, so that neither the fill nor the picture covers it. Each item draws
    // its own two sides, which join into one line down the menu.
    ACanvas->Pen->Color = accent;
    ACanvas->MoveTo(ARect.Left, ARect.Top);
    ACanvas->LineTo(ARect.Left, ARect.Bottom);
    // The right and bottom edges of a rectangle lie just outside it, so the last column and the
    // last row are one less.
    ACanvas->MoveTo(ARect.Right - 1, ARect.Top);
    ACanvas->LineTo(ARect.Right - 1, ARect.Bottom);
    if (first) {
        ACanvas->MoveTo(ARect.Left, ARect.Top);
        ACanvas->LineTo(ARect.Right, ARect.Top);
    }
    if (last) {
        ACanvas->MoveTo(ARect.Left, ARect.Bottom - 1);
        ACanvas->LineTo(ARect.Right, ARect.Bottom - 1);
    }
}

void CLedMgr::MenuItem_LED_Click(TObject* Sender) {
    const int mode = Mode_Of(Name_Of(Sender), kMenuNames);
    // A name that is no menu item gives -1 and is ignored, as is any click while the lighting is
    // not used.
    if (m_Config.m_VisibleType == 0 || mode < 0) return;
    LED_Choose_Mode(mode);
}

// ---- Pointer ----

int CLedMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y, int) {
    // A lighting that is not used has no panel to act on.
    if (m_Config.m_VisibleType == 0) return 0;
    const std::u16string name = Name_Of(Sender);
    const bool modeMenu = m_UIType == 2 && (name == u"Image_LED_Mode_Button" || name == u"Label_LED_Mode_Button");
    const bool save = name == u"Image_LED_Save_Button" || name == u"Label_LED_Save_Button";
    const bool reset = name == u"Image_LED_Reset_Button" || name == u"Label_LED_Reset_Button";
    const bool thumb = name == u"Image_LED_Speed_Thumb";
    // Settled before the support check, so that a press on some other control returns 0 without
    // running it.
    const bool known = modeMenu || save || reset || thumb || Mode_Of(name, kModeImages) >= 0 ||
                       Mode_Of(name, kModeLabels) >= 0 || Mode_Of(name, kSwatches) >= 0 ||
                       (m_UIType == 2 && name == u"Image_LED_Circle_Palette");
    if (!known) return 0;
    // A refused press returns 1 just as an accepted one does, since the control does belong to
    // this panel.
    if (Check_NoSupport(false)) return 1;
    if (modeMenu) {
        TForm* form = Form();
        auto* menu = form ? dynamic_cast<TPopupMenu*>(form->FindComponent(u"PopupMenu_LED_Mode")) : nullptr;
        auto* button = Control<TImage>(u"Image_LED_Mode_Button");
        auto* notebook = form ? dynamic_cast<TControl*>(form->FindComponent(u"Notebook_App")) : nullptr;
        if (menu && button) {
            // Below the box, clear of its frame.
            const TPoint corner{button->Left, button->Top + button->Height + kMenuGap};
            // The box's position counts from the control that holds it, the notebook if the form
            // has one, while Popup wants screen coordinates.
            const TPoint at = notebook ? notebook->ClientToScreen(corner) : form->ClientToScreen(corner);
            menu->Popup(at.X, at.Y);
        }
    } else if (save || reset) {
        // The pressed face, 1, goes on the button image even when its label was pressed;
        // On_MouseUp puts face 0 back.
        if (auto* image = Control<TImage>(save ? u"Image_LED_Save_Button" : u"Image_LED_Reset_Button"))
            m_SkinMgr->Set_ImageSkin(image, 1, *m_SkinFolderPath, *m_SkinName, kSection, 1);
    } else if (thumb && m_CurrentMode >= 2) {
        // Only modes from 2 up let the thumb be dragged. The grab point is kept in the thumb's own
        // coordinates, so the thumb follows from where it was taken and does not jump to the
        // pointer.
        m_ThumbGrabX = X;
        m_ThumbGrabY = Y;
        m_IsThumbDragging = true;
        m_ThumbMoved = false;
    }
    // Mode buttons, swatches and the palette are claimed here but do nothing yet; they act on
    // release.
    return 1;
}

int CLedMgr::On_MouseMove(TObject* Sender, TShiftState, int X, int Y, int) {
    if (m_Config.m_VisibleType == 0 || !m_IsThumbDragging || Name_Of(Sender) != u"Image_LED_Speed_Thumb") return 0;
    auto* thumb = Control<TImage>(u"Image_LED_Speed_Thumb");
    auto* shape = Control<TShape>(u"Shape_LED_Speed_Bar");
    auto* label = Control<TLabel>(u"Label_LED_Speed_Value");
    if (!thumb) return 0;
    const _LED_CONFIG& c = m_Config;
    if (c.m_BarDirection == 0) {
        // X counts from the thumb, which moves too, so the difference is just the distance still
        // to go. Grabbed at 4 with the pointer now at 9, a thumb at 100 goes to 105; the pointer
        // then stands at 4 again and the thumb rests.
        const int candidate = thumb->Left + (X - m_ThumbGrabX);
        // A step that leaves the range is dropped whole, not cut to the limit. With a maximum of
        // 150 and the thumb at 148, a move of 5 would give 153, so the thumb stays at 148.
        if (candidate < c.m_ThumbMinPos || candidate > c.m_ThumbMaxPos) return 1;
        thumb->Left = candidate;
        m_ThumbMoved = true;
        // Only the shown number follows the drag; the speed itself is changed once, on release.
        const int step = Speed_Step_At(candidate);
        if (label) label->Caption = win::Format(u"%i", step);
        if (shape) {
            // A thumb at or left of the bar's start gives width 0, never a negative one.
            const int d = candidate - shape->Left;
            shape->Width = d > 0 ? d + thumb->Height / 2 : 0;
        }
    } else if (c.m_BarDirection == 1) {
        const int candidate = thumb->Top + (Y - m_ThumbGrabY);
        if (candidate < c.m_ThumbMinPos || candidate > c.m_ThumbMaxPos) return 1;
        thumb->Top = candidate;
        m_ThumbMoved = true;
        const int step = Speed_Step_At(candidate);
        if (label) label->Caption = win::Format(u"%i", step);
        if (shape) {
            // The fill hangs from the middle of the thumb and its foot stays put. With a maximum
            // of 200 and a thumb 20 high at 150, the top is 160 and the height 50, ending at 210;
            // at 180 it is 190 and 20, again ending at 210.
            shape->Top = candidate + thumb->Height / 2;
            const int h = c.m_ThumbMaxPos - candidate;
            shape->Height = h > 0 ? h : 0;
        }
    }
    return 0;
}

int CLedMgr::On_MouseUp(TObject* Sender, TMouseButton, TShiftState, int X, int Y, int) {
    // Cleared before any return, so that no release, whatever control gets it, leaves the thumb
    // following the pointer.
    m_IsThumbDragging = false;
    if (m_Config.m_VisibleType == 0) return 0;
    const std::u16string name = Name_Of(Sender);
    const bool modeMenu = m_UIType == 2 && (name == u"Image_LED_Mode_Button" || name == u"Label_LED_Mode_Button");
    const bool save = name == u"Image_LED_Save_Button" || name == u"Label_LED_Save_Button";
    const bool reset = name == u"Image_LED_Reset_Button" || name == u"Label_LED_Reset_Button";
    const bool thumb = name == u"Image_LED_Speed_Thumb";
    const bool palette = m_UIType == 2 && name == u"Image_LED_Circle_Palette";
    // A mode can be chosen by its button or by its caption, so the second table is searched when
    // the first has no match.
    int mode = Mode_Of(name, kModeImages);
    if (mode < 0) mode = Mode_Of(name, kModeLabels);
    const bool swatch = Mode_Of(name, kSwatches) >= 0;
    if (!(modeMenu || save || reset || thumb || palette || swatch || mode >= 0)) return 0;
    // The palette stores and sends a colour like every other action.
    if (Check_NoSupport(true)) return 1;
    if (save) {
        // The controller's save can take its whole I2C time-out: never here.
        LED_Post_Send([this] { LED_Save_ToHW(); });
        // The face is put back right after the save is posted and does not tell whether it has
        // finished.
        if (auto* image = Control<TImage>(u"Image_LED_Save_Button"))
            m_SkinMgr->Set_ImageSkin(image, 0, *m_SkinFolderPath, *m_SkinName, kSection, 1);
    } else if (reset) {
        LED_Reset_Mode();
        if (auto* image = Control<TImage>(u"Image_LED_Reset_Button"))
            m_SkinMgr->Set_ImageSkin(image, 0, *m_SkinFolderPath, *m_SkinName, kSection, 1);
    } else if (thumb) {
        // A press and release without movement must not change the speed, so the flag set by
        // On_MouseMove decides.
        if (m_ThumbMoved) LED_Change_Speed();
        m_ThumbMoved = false;
    } else if (swatch) {
        LED_Select_ColorLED(name);
    } else if (mode >= 0) {
        LED_Choose_Mode(mode);
    } else if (palette) {
        // The point is relative to the palette image, which is what finding the picked pixel
        // needs.
        LED_Pick_PaletteColor(X, Y);
    }
    // Releasing on the mode box does nothing more, since its menu was opened on the press, but it
    // still counts as handled.
    return 1;
}

void CLedMgr::On_LED_DblClick(TObject* Sender) {
    auto* swatch = dynamic_cast<TImage*>(Sender);
    if (m_Config.m_VisibleType == 0 || !swatch || Mode_Of(Name_Of(Sender), kSwatches) < 0) return;
    // Mode 0 is off and has no colour to edit, and the configuration can switch the colour dialog
    // off altogether.
    if (m_Config.m_UseColorForm == 0 || m_CurrentMode == 0 || !Valid_Mode(m_CurrentMode)) return;
    if (Check_NoSupport(true)) return;
    const int led = int(swatch->Tag);
    // The Tag is checked before it is used as an index, and a dialog function that was never set
    // ends the matter here.
    if (led < 1 || led > LED_MAX_NUMBER || !g_LedColorDialog.Show) return;
    // Kept in a local, so the colour goes to the mode the dialog was opened for even if the
    // current mode changes while it is up.
    const int mode = m_CurrentMode;
    // The dialog starts from the stored colour. This array is indexed by the LED number itself, 1
    // to 16, without the minus one the swatch list needs.
    unsigned colour = m_ModeColor[mode][led];
    // The answer of this showing alone decides; an earlier one never stands.
    if (g_LedColorDialog.Show(swatch, mode, led, colour) != 1) return;
    // The new colour is stored first and the swatch selected after it, so the selection is made
    // with the colour already in place.
    LED_Set_Color(mode, led, colour);
    LED_Select_ColorLED(Name_Of(Sender));
}

}  // namespace LED_MGR
