// Draws the pictures of a skin description with QPainter, off screen.
#pragma once

#include <QImage>

#include <string>
#include <utility>
#include <vector>

#include "tools/skin_maker/description.h"

namespace velquin::skin_maker {

// Text needs a QGuiApplication; this makes one (off screen) unless the process has one.
void EnsureGui();

// The colour a state gives: "hover" lighter, "pressed" darker, "disabled" greyed and
// faded; "normal" and every other state name keep it.
Argb ShiftColor(Argb color, const std::string& state);

// One state of a picture, as ARGB32 with straight alpha.
QImage DrawPicture(const Picture& picture, const std::string& state);

// A review sheet: every picture on a checkerboard (so transparency shows), with its name.
QImage ContactSheet(const std::vector<std::pair<std::string, QImage>>& pictures);

}  // namespace velquin::skin_maker
