#include "app/main_window/designed_controls.h"

namespace MAIN_FORM {

TImage* Make_Image(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top, int width,
                   int height) {
    auto* image = new TImage(owner);
    image->Name = name;
    image->Parent = parent;
    image->SetBounds(left, top, width, height);
    return image;
}

TLabel* Make_Label(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top, int width,
                   int height, const char16_t* caption) {
    auto* label = new TLabel(owner);
    // Before the name: a label that sizes itself would measure the caption
    // that the name gives it.
    label->AutoSize = false;
    label->Name = name;
    label->Parent = parent;
    label->Caption = caption ? caption : u"";
    label->SetBounds(left, top, width, height);
    return label;
}

void Set_Font(TControl* control, TColor color, int height, bool bold) {
    control->ParentFont = false;
    control->Font->Name = u"Tahoma";
    control->Font->Height = height;
    control->Font->Color = color;
    control->Font->Style = bold ? TFontStyles{fsBold} : TFontStyles{};
}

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
    return nullptr;
}

}  // namespace MAIN_FORM
