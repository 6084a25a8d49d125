// The position and font records that the language store hands out. They are
// the skin store's records, field for field; the language store keeps its own
// copy until it links the skin store, so that neither library needs the other.
#pragma once

#include <string>

class TControl;

namespace MULTI_LANGUAGE_MGR {

// -1 in a field: the entry gives no value and the control keeps its own.
struct _POSITION_DATA {
    int m_Left = -1;
    int m_Top = -1;
    int m_Width = -1;
    int m_Height = -1;
};

struct _FONT_DATA {
    std::u16string m_Name;
    int m_Size = -1;
    int m_Style = -1;
    int m_Color = -1;
    int m_TextColor1 = -1;
    int m_TextColor2 = -1;
    int m_TextColor3 = -1;
    int m_TextColor4 = -1;
    int m_MenuColor1 = -1;
    int m_MenuColor2 = -1;
};

// Left, then Top, Width, Height, each only when it is not -1; one property
// assignment each, so an auto-sizing control sees them one by one.
void Set_ControlBounds(TControl* control, _POSITION_DATA position);

}  // namespace MULTI_LANGUAGE_MGR
