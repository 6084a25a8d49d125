// Making the Qt application object where there may be no display. Qt ends a
// program without one with an abort and its advice to reinstall; held for
// the application object's construction, this says what is missing instead
// (and how to run without a screen) and ends the program with 1.
#pragma once

namespace vcl {

class NoDisplayAnswer {
public:
    // `program`: the name the line starts with.
    explicit NoDisplayAnswer(const char* program);
    // The messages Qt gave meanwhile go on to the handler that was there.
    ~NoDisplayAnswer();
    NoDisplayAnswer(const NoDisplayAnswer&) = delete;
    NoDisplayAnswer& operator=(const NoDisplayAnswer&) = delete;
};

}  // namespace vcl
