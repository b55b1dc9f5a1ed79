// The drawing server's object model served over COM: the application object in the running
// object table under the class of its ProgID, a control object for tests under "<ProgID>.Control".
//   comserver [--progid PROGID]
#include "ControlHost.h"
#include "HostedObject.h"
#include "RunningObjects.h"
#include "cad/CadConnection.h"
#include "cad/com/ComObject.h"

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

namespace {

// IDispatch pointers the server owns a reference of.
struct Served {
    explicit Served(IDispatch* d) : dispatch(d) {}
    ~Served() { dispatch->Release(); }
    IDispatch* dispatch;
};

// Letters and digits of ASCII and dots, a letter first, at most 39 characters: the name becomes
// a registry key, so nothing else may reach it.
bool isValidProgId(std::u16string_view name)
{
    auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (name.empty() || name.size() > 39 || !letter(name[0]))
        return false;
    for (char16_t c : name)
        if (!letter(c) && !digit(c) && c != u'.')
            return false;
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::u16string progId(ordanex::cad::DefaultProgID);
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--progid") == 0 && i + 1 < argc
            && isValidProgId(reinterpret_cast<const char16_t*>(argv[i + 1]))) {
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
    {
        drawserver::ScriptedInput input;
        drawserver::Session session(input);
        session.newDrawing();
        auto host = std::make_shared<comserver::Host>();

        Served application(ordanex::cad::com::ComObject::serve(
            std::make_shared<comserver::HostedObject>(session.application(), host)));
        comserver::ControlHost controlHost(host);
        drawserver::Control commands(session, input, host->gate, controlHost);
        Served control(ordanex::cad::com::ComObject::serve(drawserver::controlObject(commands)));
        host->gate.exempt(control.dispatch);

        comserver::ServerMessageFilter filter(host->gate);
        IMessageFilter* previous = nullptr;
        CoRegisterMessageFilter(&filter, &previous);

        const std::u16string controlProgId = progId + u".Control";
        IUnknown* running = nullptr;
        if (SUCCEEDED(GetActiveObject(comserver::derivedClassId(progId), nullptr, &running)) && running) {
            running->Release();
            std::fwprintf(stderr, L"comserver: %ls is already running\n",
                          reinterpret_cast<const wchar_t*>(progId.c_str()));
            status = 1;
        } else {
            comserver::RunningObject runningApplication(progId, comserver::derivedClassId(progId),
                                                        application.dispatch);
            comserver::RunningObject runningControl(controlProgId, comserver::derivedClassId(controlProgId),
                                                    control.dispatch);
            const HRESULT registered =
                FAILED(runningApplication.status()) ? runningApplication.status() : runningControl.status();
            if (FAILED(registered)) {
                std::fwprintf(stderr, L"comserver: cannot register in the running object table (0x%08lx)\n",
                              static_cast<unsigned long>(registered));
                status = 1;
            } else {
                MSG msg;
                while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
        }
        CoRegisterMessageFilter(previous, nullptr);
    }
    CoUninitialize();
    return status;
}
