// The designed controls of the programs' windows, made from tables: each row
// a control's name, kind, place, size, design caption, handler family, the
// events that it sends to that family's handlers, its looks and its font.
#pragma once

#include <initializer_list>
#include <span>
#include <type_traits>

#include "platform/vcl/vcl.h"

namespace DESIGNED_CONTROLS {

enum ControlKind { KImage, KLabel, KShape, KComboBox };

// The events a control sends to its family: down, move, up, double click,
// and a choice box's change.
enum : unsigned { D = 1, M = 2, U = 4, K = 8, C = 16 };

// Looks of a row: fSmallFont and fLarge give a label the heights -11 and -16
// where its window styles the labels itself; fCenter centres a label's text
// in its box both ways, so a caption that covers its button stays centred
// whatever the language's text, fMiddle only from top to bottom.
enum : unsigned {
    fTransparent = 1,
    fAutoSize = 2,
    fSmallFont = 4,
    fBold = 8,
    fBlue = 16,
    fLarge = 32,
    fStretch = 64,
    fCenter = 128,
    fMiddle = 256,
    fWordWrap = 512,
    fHidden = 1024,
};

// The row's family when it sends no events.
inline constexpr int NO_FAMILY = -1;

struct DesignedControl {
    const char16_t* Name;
    ControlKind Kind;
    int Left, Top, Width, Height;
    const char16_t* Caption;
    int Family;
    unsigned Events;
    unsigned Flags;
    // Tahoma of this height instead of the parent's font: white on a label
    // (blue with fBlue, bold with fBold). 0 leaves the font to the window.
    int FontHeight = 0;
};

// A control owned by the form (so FindComponent finds it) on the given parent.
TControl* Make_Control(TComponent* owner, TWinControl* parent, const DesignedControl& row);

template <class Form>
struct FamilyHandlers {
    void (Form::*Down)(TObject*, TMouseButton, TShiftState, int, int);
    void (Form::*Move)(TObject*, TShiftState, int, int);
    void (Form::*Up)(TObject*, TMouseButton, TShiftState, int, int);
    void (Form::*DblClick)(TObject*);
    void (Form::*Change)(TObject*) = nullptr;
};

template <class Form>
void Bind_Events(Form* form, TControl* control, const FamilyHandlers<Form>& h, unsigned events) {
    if ((events & D) && h.Down)
        control->OnMouseDown = [form, f = h.Down](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            (form->*f)(s, b, sh, x, y);
        };
    if ((events & M) && h.Move)
        control->OnMouseMove = [form, f = h.Move](TObject* s, TShiftState sh, int x, int y) { (form->*f)(s, sh, x, y); };
    if ((events & U) && h.Up)
        control->OnMouseUp = [form, f = h.Up](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            (form->*f)(s, b, sh, x, y);
        };
    if ((events & K) && h.DblClick) control->OnDblClick = [form, f = h.DblClick](TObject* s) { (form->*f)(s); };
    if (auto* box = dynamic_cast<TComboBox*>(control); box && (events & C) && h.Change)
        box->OnChange = [form, f = h.Change](TObject* s) { (form->*f)(s); };
}

// The field of a form that keeps a made control: one of the control's class.
template <class Form>
class FormField {
public:
    constexpr FormField(TImage* Form::*field) : m_Image(field) {}
    constexpr FormField(TLabel* Form::*field) : m_Label(field) {}
    constexpr FormField(TComboBox* Form::*field) : m_ComboBox(field) {}
    // Null in the field when the control is not of its class.
    void Keep(Form* form, TControl* control) const {
        if (m_Image) form->*m_Image = dynamic_cast<TImage*>(control);
        if (m_Label) form->*m_Label = dynamic_cast<TLabel*>(control);
        if (m_ComboBox) form->*m_ComboBox = dynamic_cast<TComboBox*>(control);
    }

private:
    TImage* Form::*m_Image = nullptr;
    TLabel* Form::*m_Label = nullptr;
    TComboBox* Form::*m_ComboBox = nullptr;
};

// A row and the field its control is kept in.
template <class Form>
struct KeptControl {
    FormField<Form> Field;
    DesignedControl Row;
};

// The rows on the parent, in order (what comes later lies over what came
// before), each kept in its field and bound to its family's handlers.
template <class Form>
void Make_Controls(Form* form, TWinControl* parent, std::span<const KeptControl<std::type_identity_t<Form>>> rows,
                   std::span<const FamilyHandlers<std::type_identity_t<Form>>> families) {
    for (const KeptControl<Form>& kept : rows) {
        TControl* control = Make_Control(form, parent, kept.Row);
        kept.Field.Keep(form, control);
        if (kept.Row.Family != NO_FAMILY)
            Bind_Events(form, control, families[std::size_t(kept.Row.Family)], kept.Row.Events);
    }
}

// Each table of rows on its page of the notebook, page by page.
template <class Form>
void Make_Pages(Form* form, TNotebook* notebook,
                std::initializer_list<std::span<const KeptControl<std::type_identity_t<Form>>>> pages,
                std::span<const FamilyHandlers<std::type_identity_t<Form>>> families) {
    int page = 0;
    for (auto rows : pages) Make_Controls(form, notebook->Page(page++), rows, families);
}

}  // namespace DESIGNED_CONTROLS
