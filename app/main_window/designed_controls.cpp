/*
 * Turns one table row into an image, label or shape, each owned by the form and placed on the
 * given parent. The row's family, events and font flags are not read here; they are left to the
 * caller, which can pass the returned control to Bind_Events.
 */
#include "app/main_window/designed_controls.h"

namespace MAIN_FORM {

TControl* Make_Control(TComponent* owner, TWinControl* parent, const DesignedControl& row) {
    switch (row.Kind) {
        case KImage: {
            TImage* image = Make_Image(owner, parent, row.Name, row.Left, row.Top, row.Width, row.Height);
            image->Transparent = (row.Flags & fTransparent) != 0;
            image->AutoSize = (row.Flags & fAutoSize) != 0;
            image->Stretch = (row.Flags & fStretch) != 0;
            return image;
        }
        case KLabel: {
            TLabel* label = Make_Label(owner, parent, row.Name, row.Left, row.Top, row.Width, row.Height, row.Caption);
            label->Transparent = (row.Flags & fTransparent) != 0;
            if (row.Flags & fCenter) {
                label->Alignment = taCenter;
                label->Layout = tlCenter;
            }
            return label;
        }
        case KShape: {
            auto* shape = new TShape(owner);
            shape->Name = row.Name;
            shape->Parent = parent;
            shape->SetBounds(row.Left, row.Top, row.Width, row.Height);
            shape->Brush->Color = clAqua;
            return shape;
        }
    }
    // A Kind outside the three cases ends here, so the caller gets null.
    return nullptr;
}

}  // namespace MAIN_FORM
