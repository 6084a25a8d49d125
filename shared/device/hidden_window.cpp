/*
 * Registers a window class, creates one window of it and keeps that window off the screen, so that
 * its procedure can receive messages on the creating thread.
 */
#include "shared/device/hidden_window.h"

#include <cstdint>

#include "platform/win/debug.h"

namespace USBHID_MGR {

HWND CreateHiddenDeviceWindow(const char16_t* className, const char16_t* title, WNDPROC procedure,
                              UINT classStyle) {
    HINSTANCE instance = nullptr;
    WNDCLASSEXW wc;
    wc.cbSize = sizeof wc;
    wc.style = classStyle;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(std::intptr_t(1));
    wc.lpszClassName = className;
    // An existing class of this name counts as success, but it keeps the procedure and style of
    // its first registration.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        OutputDebugStringW(u"***** RegisterClassEx ERROR *****\n");
        return nullptr;
    }
    // A null parent makes this a top-level window, so broadcasts such as WM_DEVICECHANGE reach it;
    // a message-only window would miss them.
    HWND window = CreateWindowExW(0, className, title, DWORD(WS_OVERLAPPEDWINDOW), CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!window) {
        OutputDebugStringW(u"***** CreateWindow ERROR *****\n");
        return nullptr;
    }
    ShowWindow(window, SW_HIDE);
    return window;
}

}  // namespace USBHID_MGR
