// The equaliser panel: the controls of either main window as the binder's
// rows and in nine lists, the bands past the shown count out of use, the
// texts the binder does not give, the band numbers, and the press, band drag
// and release.
#include <algorithm>
#include <string>
#include <vector>

#include "app/features/equaliser/eq_mgr.h"
#include "platform/win/text.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace EQ_MGR {

using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::LAYOUT_1;
using FEATURE_MGR::LAYOUT_2;
using FEATURE_MGR::LAYOUT_BOTH;
using FEATURE_MGR::Log_Line;

namespace {

// One section name for both uses here: the panel binding in the constructor and the text lookups
// of Select_Language_UI.
constexpr char16_t kSection[] = u"EQ";

// The list a row's control is filed in. Set_ControlList has one case for each value and no
// default, so a new value needs its own case there or its controls are dropped.
enum _LIST : int {
    BUTTON_IMAGES,
    BUTTON_LABELS,
    DB_LABELS,
    FREQ_LABELS,
    BAND_BARS,
    BAND_THUMBS,
    BAND_SHAPES,
    PROFILE_IMAGES,
    PROFILE_LABELS,
};

// A row owns its name. Panel() keeps bare pointers into these strings, so a row must neither move
// nor change once the table is built.
struct _ROW {
    std::u16string Name;
    _BINDING Binding;
    int Layouts;
    _LIST List;
    int Band;  // the band a band control shows, 0 for the others
};

// Tells a band number from a plain running number. Label_EQ_Band7_Freq gets Band 7 and falls out
// of use with that band; Label_EQ_dB7 is numbered too, but 7 is a scale mark there, so it gets 0.
bool Of_Band(_LIST list) {
    return list == FREQ_LABELS || list == BAND_BARS || list == BAND_THUMBS || list == BAND_SHAPES;
}

// Every equaliser control of both windows, list by list in list order.
const std::vector<_ROW>& Rows() {
    // Built on the first call and constant afterwards, which keeps the name pointers held by
    // Panel() valid.
    static const std::vector<_ROW> rows = [] {
        std::vector<_ROW> r;
        const auto add = [&](std::u16string name, _BINDING binding, int layouts, _LIST list, int band = 0) {
            r.push_back({std::move(name), binding, layouts, list, band});
        };
        // Adds one row for each number from "from" to "to", both included.
        const auto numbered = [&](const char16_t* format, int from, int to, _BINDING binding, int layouts,
                                  _LIST list) {
            for (int n = from; n <= to; ++n) add(win::Format(format, n), binding, layouts, list, Of_Band(list) ? n : 0);
        };
        // Row order matters: Set_ControlList appends in this order, and Init_UI and
        // Select_Language_UI take position n - 1 of a band or profile list for number n. Rows 1 to
        // 5 must therefore stay ahead of 6 to 10, and profiles 1 to 4 ahead of 5 and 6.
        add(u"Image_EQ_OnOff_Button", _BINDING::IMAGE, LAYOUT_BOTH, BUTTON_IMAGES);
        add(u"Image_EQ_Reset_Button", _BINDING::IMAGE, LAYOUT_BOTH, BUTTON_IMAGES);
        add(u"Image_EQ_3D_OnOff_Button", _BINDING::IMAGE, LAYOUT_1, BUTTON_IMAGES);
        add(u"Image_EQ_Save_Button", _BINDING::IMAGE, LAYOUT_2, BUTTON_IMAGES);
        add(u"Label_EQ_OnOff_Button", _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH, BUTTON_LABELS);
        add(u"Label_EQ_Reset_Button", _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH, BUTTON_LABELS);
        add(u"Label_EQ_3D_OnOff_Button", _BINDING::LANGUAGE_LABEL, LAYOUT_1, BUTTON_LABELS);
        add(u"Label_EQ_Last_Profile", _BINDING::LANGUAGE_LABEL, LAYOUT_1, BUTTON_LABELS);
        add(u"Label_EQ_Save_Button", _BINDING::LANGUAGE_LABEL, LAYOUT_2, BUTTON_LABELS);
        numbered(u"Label_EQ_dB%d", 1, 5, _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH, DB_LABELS);
        numbered(u"Label_EQ_dB%d", 6, 9, _BINDING::LANGUAGE_LABEL, LAYOUT_1, DB_LABELS);
        numbered(u"Label_EQ_Band%d_Freq", 1, 5, _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH, FREQ_LABELS);
        numbered(u"Label_EQ_Band%d_Freq", 6, 10, _BINDING::LANGUAGE_LABEL, LAYOUT_2, FREQ_LABELS);
        numbered(u"Image_EQ_Band%d_Bar", 1, 5, _BINDING::IMAGE, LAYOUT_BOTH, BAND_BARS);
        numbered(u"Image_EQ_Band%d_Bar", 6, 10, _BINDING::IMAGE, LAYOUT_2, BAND_BARS);
        numbered(u"Image_EQ_Band%d_Thumb", 1, 5, _BINDING::IMAGE, LAYOUT_BOTH, BAND_THUMBS);
        numbered(u"Image_EQ_Band%d_Thumb", 6, 10, _BINDING::IMAGE, LAYOUT_2, BAND_THUMBS);
        numbered(u"Shape_EQ_Band%d_Bar", 1, 10, _BINDING::SHAPE, LAYOUT_2, BAND_SHAPES);
        numbered(u"Image_EQ_Profile%d_Button", 1, 4, _BINDING::IMAGE, LAYOUT_BOTH, PROFILE_IMAGES);
        numbered(u"Image_EQ_Profile%d_Button", 5, 6, _BINDING::IMAGE, LAYOUT_2, PROFILE_IMAGES);
        numbered(u"Label_EQ_Profile%d_Button", 1, 4, _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH, PROFILE_LABELS);
        numbered(u"Label_EQ_Profile%d_Button", 5, 6, _BINDING::LANGUAGE_LABEL, LAYOUT_2, PROFILE_LABELS);
        return r;
    }();
    return rows;
}

// The binder's rows over the same names; a band control's slot is its band,
// so the bands past the shown count are out of use.
const std::vector<_PANEL_CONTROL>& Panel() {
    static const std::vector<_PANEL_CONTROL> panel = [] {
        std::vector<_PANEL_CONTROL> p;
        // The loop must take each row by reference: c_str() of a copy would dangle as soon as the
        // iteration ended.
        for (const _ROW& row : Rows())
            p.push_back({.Name = row.Name.c_str(), .Binding = row.Binding, .Layouts = row.Layouts, .Slot = row.Band});
        return p;
    }();
    return panel;
}

// The ten band sliders: vertical, the level shape from the thumb's centre
// down to the bar foot, a shape that would come out negative kept as it is.
const std::vector<FEATURE_MGR::_SLIDER>& Sliders() {
    // The names sit in pairs, thumb then shape, in a static of their own, so that the pointers
    // taken from them below stay good. It has to be initialised before the slider table that reads
    // it.
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> n;
        for (int b = 1; b <= EQ_MAX_BANDS; ++b) {
            n.push_back(win::Format(u"Image_EQ_Band%d_Thumb", b));
            n.push_back(win::Format(u"Shape_EQ_Band%d_Bar", b));
        }
        return n;
    }();
    static const std::vector<FEATURE_MGR::_SLIDER> sliders = [] {
        std::vector<FEATURE_MGR::_SLIDER> s;
        for (int b = 0; b < EQ_MAX_BANDS; ++b) {
            // Band b + 1 finds its pair at 2b and 2b + 1: for band 3, b is 2 and the names are
            // entries 4 and 5.
            FEATURE_MGR::_SLIDER look{names[2 * b].c_str(), names[2 * b + 1].c_str()};
            look.Axis = FEATURE_MGR::_SLIDER_AXIS::VERTICAL;
            look.Reach = FEATURE_MGR::_FILL_REACH::HALF_THUMB_HEIGHT;
            look.Short = FEATURE_MGR::_FILL_SHORT::KEEP;
            look.FrontOnRefuse = true;
            look.FrontOnMove = true;
            look.ValueOnMove = false;
            s.push_back(look);
        }
        return s;
    }();
    return sliders;
}

// Gives an empty string for null or for an object that is no component. That matches no control
// name, so the mouse handlers treat such a sender as not theirs.
std::u16string NameOf(const TObject* object) {
    const auto* component = dynamic_cast<const TComponent*>(object);
    return component ? std::u16string(component->Name()) : std::u16string();
}

// Compares the exact class name, so a class derived from TShape does not count; null gives false.
bool Is_Shape(const TObject* object) { return object && object->ClassName() == u"TShape"; }

// The profile a button or its caption stands for, 0 for another control.
int Profile_Of(const std::u16string& name) {
    // Profiles count from 1, which leaves 0 free to mean "no profile button". Image and caption
    // give the same number, so a click on either acts alike.
    for (int n = 1; n <= EQ_MAX_PROFILES; ++n)
        if (name == win::Format(u"Image_EQ_Profile%d_Button", n) || name == win::Format(u"Label_EQ_Profile%d_Button", n))
            return n;
    return 0;
}

bool Is_Thumb_Name(const std::u16string& name) {
    for (int n = 1; n <= EQ_MAX_BANDS; ++n)
        if (name == win::Format(u"Image_EQ_Band%d_Thumb", n)) return true;
    return false;
}

bool Either(const std::u16string& name, const char16_t* image, const char16_t* label) {
    return name == image || name == label;
}

}  // namespace

CEqMgr::CEqMgr() {
    // The base gets addresses of config fields, not values: the config is still all zero at this
    // point, and what is loaded later must be seen through them.
    Set_Panel(Panel(), kSection, &m_Config.VisibleType);
    Set_Channels(BASIC_MGR::CHANNEL_FILTER);
    Set_NoSupportGate(&m_Config.ValueMapMgr, &m_Config.UseValueMap, &m_Config.NonValueMapType);
    // The ten sliders share one range and one drag state, the flag and start point of this object,
    // so one thumb is dragged at a time and On_MouseUp can end the drag without knowing which.
    for (const FEATURE_MGR::_SLIDER& look : Sliders()) {
        m_BandSliders.push_back(std::make_unique<FEATURE_MGR::CSlider>(
            look,
            FEATURE_MGR::_SLIDER_RANGE{&m_Config.ThumbMinPos, &m_Config.ThumbMaxPos, &m_Config.Parts,
                                       &m_Config.BarShapePos},
            FEATURE_MGR::_SLIDER_DRAG{m_IsThumbDragging, m_DragStartX, m_DragStartY}));
        // The base gets a plain pointer while m_BandSliders keeps ownership. Holding the sliders
        // by unique_ptr keeps their addresses fixed when the vector grows.
        Add_Slider(m_BandSliders.back().get());
    }
}

// Only the names are set here, off before on; the texts behind them are loaded in
// Select_Language_UI, so they follow a change of language.
int CEqMgr::Set_ComponentName() {
    m_Text_EQ_OnOff.Set_Names(u"Text_EQ_OFF", u"Text_EQ_ON");
    m_Text_EQ_3D_OnOff.Set_Names(u"Text_EQ_3D_OFF", u"Text_EQ_3D_ON");
    return 0;
}

// Sorts the bound controls into the nine typed lists. The base call stays ahead of the loop, which
// looks each row up in the bound panel.
int CEqMgr::Set_ControlList() {
    CFeatureMgr::Set_ControlList();
    for (const _ROW& row : Rows()) {
        TControl* control = m_BoundPanel.Get<TControl>(row.Name.c_str());
        // A control the current window does not have is skipped, so the lists hold no null and
        // their sizes follow the layout: four profile labels on one window, six on the other.
        if (!control) continue;
        // Takes the control type from the list's element type; a control of another class fails
        // the cast and is left out.
        const auto put = [&](auto& list) {
            using T = std::remove_pointer_t<typename std::remove_reference_t<decltype(list)>::value_type>;
            if (auto* typed = dynamic_cast<T*>(control)) list.push_back(typed);
        };
        switch (row.List) {
            case BUTTON_IMAGES: put(m_ButtonImages); break;
            case BUTTON_LABELS: put(m_ButtonLabels); break;
            case DB_LABELS: put(m_DbLabels); break;
            case FREQ_LABELS: put(m_FreqLabels); break;
            case BAND_BARS: put(m_BandBarImages); break;
            case BAND_THUMBS: put(m_BandThumbImages); break;
            case BAND_SHAPES: put(m_BandBarShapes); break;
            case PROFILE_IMAGES: put(m_ProfileImages); break;
            case PROFILE_LABELS: put(m_ProfileLabels); break;
        }
    }
    return 0;
}

int CEqMgr::Set_ControlList_Invisible() {
    PANEL_BINDER::Hide_All(m_BoundPanel);
    return 0;
}

int CEqMgr::Slots_InUse() const { return Shown_Band_Count(); }

int CEqMgr::Set_ComponentTransparent_UI() {
    if (m_Config.VisibleType == 0) return 0;
    return CFeatureMgr::Set_ComponentTransparent_UI();
}

// The binder gives every label its entry in state 0 (no frequency label of a
// band past the shown count); the switch texts, the selected profile's colour
// and the type-1 window's profile caption go over it.
int CEqMgr::Select_Language_UI() {
    if (m_Config.VisibleType == 0) return 0;
    CFeatureMgr::Select_Language_UI();
    const std::u16string section = kSection;
    // Accepts a null label, so the callers need not check whether the control exists.
    const auto entry = [&](TLabel* label, int state) {
        if (label) m_LanguageMgr->Set_ControlText(label, state, *m_LanguageName, section, SKIN_MGR::SKIN_APPLY_ALL);
    };
    m_Text_EQ_OnOff.Load(Looks(), section);
    Show_OnOff_Caption();
    // The 3D button has rows for the first layout alone, so its texts are loaded for that window
    // only.
    if (m_UIType == 1) {
        m_Text_EQ_3D_OnOff.Load(Looks(), section);
        Show_3D_Caption();
    }
    // The stored profile may not fit this window: 6 with four labels gives null, and no label is
    // marked. Testing for at least 1 first also keeps a negative number from turning into a huge
    // unsigned one.
    const int profile = m_Setting.LastSelectProfile;
    TLabel* selected =
        profile >= 1 && std::size_t(profile) <= m_ProfileLabels.size() ? m_ProfileLabels[profile - 1] : nullptr;
    entry(selected, 3);
    if (m_UIType == 1) {
        if (TLabel* last = Control<TLabel>(u"Label_EQ_Last_Profile")) {
            // Read after the selected label got its state 3 entry, so it is the caption now on
            // show, in the current language.
            const std::u16string caption = selected ? std::u16string(selected->Caption) : std::u16string();
            // Has to come before the caption is put together, since applying the entry afterwards
            // would write over the joined text.
            entry(last, 0);
            last->Caption = m_LanguageMgr->Get_ComponentText(*m_LanguageName, u"Label_EQ_Last_Profile", section) + caption;
        }
    }
    return 0;
}

int CEqMgr::Init_UI() {
    if (m_Config.VisibleType == 0) return 0;
    // Numbers the thumbs from 1 in list order, which Band_Of reads back at release. A Tag left at
    // its default 0 thus names no band.
    for (std::size_t i = 0; i < m_BandThumbImages.size(); ++i) m_BandThumbImages[i]->Tag = NativeInt(i + 1);
    // Selected_Row() indexes with the profile minus 1, so 0 would point before the first row.
    // Tested ahead of the window type, so both windows report it.
    if (m_Setting.LastSelectProfile < 1) {
        Log_Line(u"***** Last select EQ profile <= 0 *****\n");
        return 1;
    }
    if (m_UIType != 1) return 0;
    // -1 is no profile number, as there is no previously selected button to put back at start-up.
    Refresh_Profile_UI(-1, m_Setting.LastSelectProfile, *m_SkinFolderPath, *m_SkinName);
    return 0;
}

// ---- Mouse ----

int CEqMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y, int) {
    if (Is_Shape(Sender)) return 1;
    const std::u16string name = NameOf(Sender);
    const bool onOff = Either(name, u"Image_EQ_OnOff_Button", u"Label_EQ_OnOff_Button");
    const bool threeD = Either(name, u"Image_EQ_3D_OnOff_Button", u"Label_EQ_3D_OnOff_Button");
    const bool save = Either(name, u"Image_EQ_Save_Button", u"Label_EQ_Save_Button");
    const bool reset = Either(name, u"Image_EQ_Reset_Button", u"Label_EQ_Reset_Button");
    const bool thumb = Is_Thumb_Name(name);
    if (!onOff && !threeD && !save && !reset && !thumb && Profile_Of(name) == 0) return 0;
    // Silent here; the release asks again with the notice on, so one click tells the user once.
    if (Check_NoSupport(false)) return 1;
    if (onOff) {
        // Previews the state the release will switch to: stored 0 shows face 1. The stored value
        // itself is not touched yet.
        Set_Face(u"Image_EQ_OnOff_Button", m_Setting.LastOnOff == 0 ? 1 : 0, SKIN_MGR::SKIN_APPLY_PICTURE);
    } else if (threeD) {
        Set_Face(u"Image_EQ_3D_OnOff_Button", m_Setting.Last3D_OnOff == 0 ? 1 : 0, SKIN_MGR::SKIN_APPLY_PICTURE);
    } else if (reset) {
        Set_Face(u"Image_EQ_Reset_Button", 1, SKIN_MGR::SKIN_APPLY_PICTURE);
    } else if (thumb) {
        if (Screen) Screen->Cursor = crHandPoint;
        for (auto& slider : m_BandSliders)
            if (slider->Is_Thumb(Sender)) slider->Press(X, Y);
    }
    return 1;
}

// Moves the thumb only. This handler sends and stores nothing; the level is worked out from the
// final position in Commit_Band. Returns 1 just for a refused move.
int CEqMgr::On_MouseMove(TObject* Sender, TShiftState, int X, int Y, int) {
    if (!m_IsThumbDragging) return 0;
    for (auto& slider : m_BandSliders)
        if (slider->Is_Thumb(Sender)) return slider->Move(Sender, X, Y) == FEATURE_MGR::_DRAG_MOVE::REFUSED ? 1 : 0;
    return 0;
}

int CEqMgr::Band_Of(TObject* sender) const {
    const auto* thumb = dynamic_cast<const TControl*>(sender);
    if (!thumb) return 0;
    const NativeInt tag = thumb->Tag;
    // With five bands shown, Tag 5 gives band 5, while Tag 7 gives 0 like an unset Tag.
    return tag >= 1 && tag <= Shown_Band_Count() ? int(tag) : 0;
}

// Turns the thumb's final position into a dB value, then sends, stores and saves it in that order.
// Returns true when the band was not taken, false on success.
bool CEqMgr::Commit_Band(TObject* sender) {
    const int band = Band_Of(sender);
    // A thumb without a band of the profile must not write past its row.
    if (band == 0) {
        Log_Line(u"***** EQ band thumb %s names no band in use *****\n", NameOf(sender).c_str());
        return true;
    }
    const int profile = m_Setting.LastSelectProfile;
    float* values = Selected_Row();
    const auto* thumb = dynamic_cast<const TControl*>(sender);
    // The row takes the band only once the device did: a refused band puts
    // its thumb back where the device's value stands.
    float wanted[EQ_MAX_BANDS];
    // Copies the full row, not just the bands in use, because the send takes the whole profile
    // along with the number of the changed band.
    std::copy(values, values + EQ_MAX_BANDS, wanted);
    wanted[band - 1] = ThumbPos_To_dB(m_Config.ThumbMinPos, m_Config.ThumbMaxPos, m_Config.Parts, thumb->Top);
    if (__Send_Profile_dB(wanted, m_Config.MaxBandNumber, band)) {
        Log_Line(u"***** Set current EQ ERROR! *****\n");
        Refresh_Band_UI(values, m_Config.MaxBandNumber);
        return true;
    }
    // Only now does the stored row change, and only in this band: band 3 is element 2.
    values[band - 1] = wanted[band - 1];
    Set_SaveButton_State(true);
    Set_ResetButton_State(true);
    // Comes after the device took the value, so a refused level is not saved from here.
    EQ_Save_CurrentProfile_ToFile(profile, values, m_Config.MaxBandNumber, true, FEATURE_MGR::SAVE_MOMENT_CHANGE);
    // The switch goes out again because an all-zero profile is sent as off, and this band may have
    // changed that. If band 2 was the only one above zero and is now 0, the device is switched off
    // although the stored switch stays on.
    __Send_OnOff(m_Setting.LastOnOff != 0);
    return false;
}

int CEqMgr::On_MouseUp(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    Log_Line(u"@@@@@ ==> On_Image_EQ_MouseUp @@@@@\n");
    // Cursor and drag flag are reset before any return, so a release over a foreign control or an
    // unsupported device also ends the drag.
    if (Screen) Screen->Cursor = crDefault;
    m_IsThumbDragging = false;
    if (Is_Shape(Sender)) return 1;
    const std::u16string name = NameOf(Sender);
    const int profile = Profile_Of(name);
    const bool onOff = Either(name, u"Image_EQ_OnOff_Button", u"Label_EQ_OnOff_Button");
    const bool threeD = Either(name, u"Image_EQ_3D_OnOff_Button", u"Label_EQ_3D_OnOff_Button");
    const bool save = Either(name, u"Image_EQ_Save_Button", u"Label_EQ_Save_Button");
    const bool reset = Either(name, u"Image_EQ_Reset_Button", u"Label_EQ_Reset_Button");
    const bool thumb = Is_Thumb_Name(name);
    if (!onOff && !threeD && !save && !reset && !thumb && profile == 0) return 0;
    // The press stopped at this same check before changing a face, so leaving here needs no
    // redraw.
    if (Check_NoSupport(true)) return 1;
    // The profile selected before this click: save and reset work on it, and a profile button
    // hands it on as the previous one.
    const int p = m_Setting.LastSelectProfile;
    if (onOff) {
        Do_OnOff_Button(m_Setting.LastOnOff == 0 ? 1 : 0);
    } else if (threeD) {
        Do_3D_Button(m_Setting.Last3D_OnOff == 0 ? 1 : 0);
    } else if (save) {
        Do_Save_Button(p, Selected_Row(), m_Config.MaxBandNumber);
    } else if (reset) {
        Do_Reset_Button(p, Selected_Row(), m_Config.MaxBandNumber);
        // Puts back the face the press set to 1, whatever the reset's outcome.
        Set_Face(u"Image_EQ_Reset_Button", 0, SKIN_MGR::SKIN_APPLY_PICTURE);
    } else if (profile) {
        Do_Profile_Button(p, profile);
    } else {
        // A thumb let go where it was pressed keeps its band: its place reads
        // back a fraction of a dB off.
        for (auto& slider : m_BandSliders)
            if (slider->Is_Thumb(Sender) && !slider->Moved()) return 1;
        // A stored band returns 0 and one that was not taken returns 1, unlike the buttons above,
        // which return 1 either way.
        return Commit_Band(Sender) ? 1 : 0;
    }
    return 1;
}

}  // namespace EQ_MGR
