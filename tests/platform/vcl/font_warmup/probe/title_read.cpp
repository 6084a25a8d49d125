/*
 * Opens its own connection to the X server and asks for the window's name up to 200 times, 10 ms
 * apart, until one converts to text, so a name set late is still found.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>
#include <thread>

std::string TitleAsReadBack(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "(no display)";
    std::string title = "(none)";
    for (int i = 0; i < 200 && title == "(none)"; ++i) {
        XTextProperty property{};
        if (XGetWMName(display, window, &property) && property.value) {
            char** list = nullptr;
            int count = 0;
            // The list and the property's value are separate allocations, each released.
            if (XmbTextPropertyToTextList(display, &property, &list, &count) >= 0 && count > 0) title = list[0];
            if (list) XFreeStringList(list);
            XFree(property.value);
        }
        if (title == "(none)") std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
    return title;
}
