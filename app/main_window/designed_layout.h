// The designed places of the main windows' feature controls, the tables the
// windows are made from: what a program outside the window needs to find a
// control on the screen (the skin in use may still move it; its entry in
// SkinSetting.ini says where).
#pragma once

#include <span>

#include "shared/forms/designed_controls.h"

namespace MAIN_FORM {

// The controls of one notebook page, each placed on the page.
struct DesignedPage {
    const char16_t* Name;
    std::span<const DESIGNED_CONTROLS::DesignedControl> Rows;
};

struct DesignedLayout {
    // The notebook on the window.
    int NotebookLeft, NotebookTop, NotebookWidth, NotebookHeight;
    // The feature controls placed on the window itself (the type-1 page list).
    std::span<const DESIGNED_CONTROLS::DesignedControl> WindowRows;
    // The feature pages, with their index among the notebook's pages.
    int FirstPageIndex;
    std::span<const DesignedPage> Pages;
};

DesignedLayout Designed_Layout_V1();
DesignedLayout Designed_Layout_V2();

}  // namespace MAIN_FORM
