#pragma once

#include "cad/CadInterface.h"

#include <windows.h>

#include <vector>

// A top-level window of the test's own, standing in for the CAD application's main window; it
// records the Esc key messages it receives.
class TestWindow {
public:
    TestWindow()
    {
        WNDCLASSW cls{};
        cls.lpfnWndProc = record;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"OrdanexTestWindow";
        RegisterClassW(&cls);
        hwnd = CreateWindowExW(0, cls.lpszClassName, L"CAD", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                               cls.hInstance, nullptr);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        pumpMessages();
        keys().clear();
    }
    ~TestWindow() { DestroyWindow(hwnd); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    ordanex::cad::WindowId id() const { return reinterpret_cast<std::uintptr_t>(hwnd); }

    // WM_KEYDOWN and WM_KEYUP of Esc, in the order they came.
    static std::vector<UINT>& keys()
    {
        static std::vector<UINT> messages;
        return messages;
    }

    // Input and window changes arrive asynchronously; give them a few rounds.
    static void pumpMessages()
    {
        for (int round = 0; round < 20; ++round) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(10);
        }
    }

    HWND hwnd = nullptr;

private:
    static LRESULT CALLBACK record(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if ((message == WM_KEYDOWN || message == WM_KEYUP) && wParam == VK_ESCAPE)
            keys().push_back(message);
        return DefWindowProcW(window, message, wParam, lParam);
    }
};
