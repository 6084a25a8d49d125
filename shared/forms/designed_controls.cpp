/*
 * Turns one table row into a live control: Make_Control has Make_Kind choose the maker by the
 * row's kind, and the maker applies the flags and font that its kind knows. The row's family and
 * events are not read here; Make_Controls binds them once the control exists.
 */
#include "shared/forms/designed_controls.h"

#include "shared/forms/control_makers.h"

namespace DESIGNED_CONTROLS {

namespace {

TLabel* Make_DesignedLabel(TComponent* owner, TWinControl* parent, const DesignedControl& row) {
    TLabel* label =
        SHARED_FORMS::Make_Label(owner, parent, row.Name, row.Left, row.Top, row.Width, row.Height, row.Caption);
    label->Transparent = (row.Flags & fTransparent) != 0;
    // Colour and weight come only with a font height: at 0, fBlue and fBold change nothing here. A
    // height of -16 with fBold and fBlue gives bold blue Tahoma, 16 pixels high.
    if (row.FontHeight != 0)
        SHARED_FORMS::Set_Font(label, (row.Flags & fBlue) ? clBlue : clWhite, row.FontHeight, (row.Flags & fBold) != 0);
    if (row.Flags & fWordWrap) label->WordWrap = true;
    if (row.Flags & fCenter) label->Alignment = taCenter;
    // fCenter sets both directions, this line and the one above; fMiddle alone leaves the
    // horizontal alignment as it was.
    if (row.Flags & (fCenter | fMiddle)) label->Layout = tlCenter;
    return label;
}

// A list to choose from, never an edit field.
TComboBox* Make_ChoiceBox(TComponent* owner, TWinControl* parent, const DesignedControl& row) {
    auto* box = new TComboBox(owner);
    box->Name = row.Name;
    box->Parent = parent;
    box->Style = csDropDownList;
    box->SetBounds(row.Left, row.Top, row.Width, row.Height);
    // Set_Font is not used, since it would also set a colour and clear the style; the box keeps
    // its own.
    if (row.FontHeight != 0) {
        box->ParentFont = false;
        box->Font->Name = u"Tahoma";
        box->Font->Height = row.FontHeight;
    }
    return box;
}

TControl* Make_Kind(TComponent* owner, TWinControl* parent, const DesignedControl& row) {
    switch (row.Kind) {
        case KImage: {
            TImage* image =
                SHARED_FORMS::Make_Image(owner, parent, row.Name, row.Left, row.Top, row.Width, row.Height);
            image->Transparent = (row.Flags & fTransparent) != 0;
            image->AutoSize = (row.Flags & fAutoSize) != 0;
            image->Stretch = (row.Flags & fStretch) != 0;
            return image;
        }
        case KLabel:
            return Make_DesignedLabel(owner, parent, row);
        // A shape takes only its name and bounds from the row here; its fill is fixed, and
        // caption, font and looks do not apply.
        case KShape: {
            auto* shape = new TShape(owner);
            shape->Name = row.Name;
            shape->Parent = parent;
            shape->SetBounds(row.Left, row.Top, row.Width, row.Height);
            shape->Brush->Color = clAqua;
            return shape;
        }
        case KComboBox:
            return Make_ChoiceBox(owner, parent, row);
    }
    // Reached only by a kind outside the enum; Make_Control checks for this null before it hides
    // anything.
    return nullptr;
}

}  // namespace

TControl* Make_Control(TComponent* owner, TWinControl* parent, const DesignedControl& row) {
    TControl* control = Make_Kind(owner, parent, row);
    // Done here rather than in the makers, so that fHidden works for each kind alike.
    if (control && (row.Flags & fHidden)) control->Visible = false;
    return control;
}

}  // namespace DESIGNED_CONTROLS
