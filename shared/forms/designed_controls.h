// The designed controls of the programs' windows, made from tables: each row
// a control's name, kind, place, size, design caption, handler family, the
// events that it sends to that family's handlers, its looks and its font.
#pragma once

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

// The rows on the parent, in order (what comes later lies over what came
// before), each bound to its family's handlers.
template <class Form>
void Make_Controls(Form* form, TWinControl* parent, std::span<const DesignedControl> rows,
                   std::span<const FamilyHandlers<std::type_identity_t<Form>>> families) {
    for (const DesignedControl& row : rows) {
        TControl* control = Make_Control(form, parent, row);
        if (row.Family != NO_FAMILY) Bind_Events(form, control, families[std::size_t(row.Family)], row.Events);
    }
}

// Keeps the designed control of that name in the form's field; null when no
// row of the field's kind has that name.
template <class Control>
void Keep_Designed(TComponent* owner, Control*& field, const char16_t* name) {
    field = dynamic_cast<Control*>(owner->FindComponent(name));
}

}  // namespace DESIGNED_CONTROLS
