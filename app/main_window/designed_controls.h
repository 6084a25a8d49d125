// The designed controls of the main windows, made from tables: each row a
// control's name, kind, place, size, design caption, handler family and the
// mouse events that it sends to that family's handlers.
#pragma once

#include "platform/vcl/vcl.h"
#include "shared/forms/control_makers.h"

namespace MAIN_FORM {

enum ControlKind { KImage, KLabel, KShape };

// The events a control sends to its family: down, move, up, double click.
enum : unsigned { D = 1, M = 2, U = 4, K = 8 };

// Looks of a row: fSmallFont and fLarge give a label the heights -11 and -16;
// fCenter centres a label's text in its box both ways, so a caption that
// covers its button stays centred whatever the language's text.
enum : unsigned {
    fTransparent = 1,
    fAutoSize = 2,
    fSmallFont = 4,
    fBold = 8,
    fBlue = 16,
    fLarge = 32,
    fStretch = 64,
    fCenter = 128,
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
};

// A control owned by the form (so FindComponent finds it) on the given parent.
TControl* Make_Control(TComponent* owner, TWinControl* parent, const DesignedControl& row);
using SHARED_FORMS::Make_Image;
using SHARED_FORMS::Make_Label;
using SHARED_FORMS::Set_Font;

template <class Form>
struct FamilyHandlers {
    void (Form::*Down)(TObject*, TMouseButton, TShiftState, int, int);
    void (Form::*Move)(TObject*, TShiftState, int, int);
    void (Form::*Up)(TObject*, TMouseButton, TShiftState, int, int);
    void (Form::*DblClick)(TObject*);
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
}

}  // namespace MAIN_FORM
