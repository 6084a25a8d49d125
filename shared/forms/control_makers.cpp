/*
 * Makes controls from their design values and sets up the windows that hold them. The makers give
 * each control its owner and parent in one place, so callers only add looks, texts and handlers to
 * the pointer they get back; the owner frees the control. Design_Dialog and Design_SetupWindow
 * share Cut_Corners, so a window they design needs a picture over each part that is to stay
 * visible.
 */
#include "shared/forms/control_makers.h"

namespace SHARED_FORMS {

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
    // Always assigned, even for a null caption: otherwise the text that the name gave the label
    // would stay on it.
    label->Caption = caption ? caption : u"";
    label->SetBounds(left, top, width, height);
    return label;
}

void Set_Font(TControl* control, TColor color, int height, bool bold) {
    // Off before the font is touched, so that the parent's font does not replace these values.
    control->ParentFont = false;
    control->Font->Name = u"Tahoma";
    control->Font->Height = height;
    control->Font->Color = color;
    // The whole style set is replaced, so false also clears italic or underline set before.
    control->Font->Style = bold ? TFontStyles{fsBold} : TFontStyles{};
}

namespace {

// A colour no skin draws: where a rounded background leaves it showing, the
// window is cut away, so the corners show what lies below.
constexpr TColor kCornerKey = TColor(0x010201);

// The form's own colour and the transparent colour must be the same value: then each pixel that no
// control paints is cut out.
void Cut_Corners(TCustomForm* form) {
    form->Color = kCornerKey;
    form->TransparentColorValue = kCornerKey;
    form->TransparentColor = true;
}

}  // namespace

void Design_Dialog(TCustomForm* form) {
    form->BorderStyle = bsNone;
    form->BorderIcons = TBorderIcons{};
    Cut_Corners(form);
    form->DoubleBuffered = true;
    form->Position = poScreenCenter;
    form->Font->Name = u"Tahoma";
    form->Font->Height = -11;
    form->Visible = false;
}

void Bind_AnswerKeys(TCustomForm* form, std::function<bool(bool accept)> answer) {
    form->KeyPreview = true;
    form->OnKeyDown = [answer = std::move(answer)](TObject*, WORD& key, TShiftState) {
        // The test of the key comes first, so answer runs for these two keys alone. Zero marks the
        // key as handled; when answer returns false, the key goes on to the focused control.
        if ((key == VK_RETURN || key == VK_ESCAPE) && answer(key == VK_RETURN)) key = 0;
    };
}

void Design_SetupWindow(TForm* form, const char16_t* caption) {
    form->Name = u"MainForm";
    form->Caption = caption;
    form->BorderStyle = bsNone;
    form->BorderIcons = TBorderIcons{biSystemMenu};
    Cut_Corners(form);
    form->DoubleBuffered = true;
    form->Font->Name = u"Tahoma";
    form->Font->Height = -11;
    form->KeyPreview = true;
    form->Position = poScreenCenter;
    // Without a border the client area is the whole window, so this is the window's size too.
    form->ClientWidth = 600;
    form->ClientHeight = 400;
}

TNotebook* Make_Notebook(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top, int width,
                         int height, std::initializer_list<const char16_t*> pages) {
    auto* notebook = new TNotebook(owner);
    notebook->Name = name;
    notebook->Parent = parent;
    notebook->SetBounds(left, top, width, height);
    notebook->Color = clBlack;
    notebook->DoubleBuffered = true;
    // Empties the list first, so that the given pages count from 0; Make_Pages relies on that when
    // it places its tables by index.
    notebook->Pages->Clear();
    for (const char16_t* page : pages) notebook->Pages->Add(page);
    return notebook;
}

TTaskbar* Make_ProgressTaskbar(TComponent* owner) {
    auto* taskbar = new TTaskbar(owner);
    taskbar->ProgressState = TTaskBarProgressState::Normal;
    taskbar->ProgressMaxValue = 100;
    return taskbar;
}

// Give it the designed size of the image: a control with AutoSize takes the size of its picture.
void Fill_Face(TImage* image, int width, int height, TColor color) {
    // Made when first drawn: a face that no dialog shows yet holds no pixels.
    TPngImage face;
    face.FillSolid(width, height, color);
    image->Picture->SetGraphic(&face);
}

}  // namespace SHARED_FORMS
