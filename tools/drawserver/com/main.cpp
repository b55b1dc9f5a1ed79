// The drawing server's object model served over COM without a window or drawing files, for the
// tests of the build without Qt: the application object in the running object table under the
// class of its ProgID, a control object for tests under "<ProgID>.Control".
//   comserver [--progid PROGID]
#include "ServedSession.h"
#include "cad/CadConnection.h"

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    std::u16string progId(ordanex::cad::DefaultProgID);
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--progid") == 0 && i + 1 < argc
            && comserver::isValidProgId(reinterpret_cast<const char16_t*>(argv[i + 1]))) {
            progId = reinterpret_cast<const char16_t*>(argv[++i]);
        } else {
            std::fwprintf(
                stderr, L"usage: comserver [--progid PROGID] (letters, digits and dots, a letter first, at most 39)\n");
            return 2;
        }
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fwprintf(stderr, L"comserver: COM cannot start\n");
        return 1;
    }
    int status = 0;
    if (comserver::isRunning(progId)) {
        std::fwprintf(stderr, L"comserver: %ls is already running\n", reinterpret_cast<const wchar_t*>(progId.c_str()));
        status = 1;
    } else {
        drawserver::ScriptedInput input;
        drawserver::Session session(input);
        session.newDrawing();
        comserver::ServedSession served(session, input, progId, [] { PostQuitMessage(0); });
        if (FAILED(served.status())) {
            std::fwprintf(stderr, L"comserver: cannot register in the running object table (0x%08lx)\n",
                          static_cast<unsigned long>(served.status()));
            status = 1;
        } else {
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    CoUninitialize();
    return status;
}
