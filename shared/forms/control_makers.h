// Designed controls made in code: owned by the form (so that FindComponent
// finds them) and placed on the given parent.
#pragma once

#include <functional>
#include <initializer_list>

#include "platform/vcl/vcl.h"

namespace SHARED_FORMS {

TImage* Make_Image(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top, int width,
                   int height);
// A label of fixed size.
TLabel* Make_Label(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top, int width,
                   int height, const char16_t* caption);
// Tahoma of that height and colour, bold or not, instead of the parent's font.
void Set_Font(TControl* control, TColor color, int height, bool bold);
// The skinned dialogs' design: borderless, cut to what their pictures draw
// (rounded corners show what lies below), double-buffered, centred on the
// screen, Tahoma 11 pixels high, hidden.
void Design_Dialog(TCustomForm* form);
// Return (accept true) and Escape answer the dialog as a system dialog's
// buttons would: the form sees the keys first and gives them to answer; a
// key answer takes (returns true) goes no further.
void Bind_AnswerKeys(TCustomForm* form, std::function<bool(bool accept)> answer);
// The setup programs' main window: borderless, cut to what its pictures
// draw, double-buffered, centred, Tahoma 11 pixels high, keys seen by the
// form first, 600x400.
void Design_SetupWindow(TForm* form, const char16_t* caption);
// A black, double-buffered notebook with these pages, in this order.
TNotebook* Make_Notebook(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top, int width,
                         int height, std::initializer_list<const char16_t*> pages);
// The taskbar button's progress bar, out of 100.
TTaskbar* Make_ProgressTaskbar(TComponent* owner);
// A plain face of the size: the built-in picture until a skin gives one.
void Fill_Face(TImage* image, int width, int height, TColor color);

}  // namespace SHARED_FORMS
