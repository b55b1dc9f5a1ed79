// Asks the control object of a running drawing server from the shell of a Wine prefix, for the
// package test: the operator's part goes through the windows; this only watches and saves.
//   drawctl PROGID prompts      the number of prompts shown so far
//   drawctl PROGID drawing      the drawing as JSON
//   drawctl PROGID save PATH    saves the drawing
#include "cad/AutomationError.h"
#include "cad/com/ComApplicationLocator.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void print(const std::u16string& text)
{
    const auto* wide = reinterpret_cast<const wchar_t*>(text.c_str());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, int(text.size()), bytes.data(), size, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring command = argc > 2 ? argv[2] : L"";
    if (!((argc == 3 && (command == L"prompts" || command == L"drawing")) || (argc == 4 && command == L"save"))) {
        std::fwprintf(stderr, L"usage: drawctl PROGID prompts | drawing | save PATH\n");
        return 2;
    }
    const auto text = [](const wchar_t* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); };
    try {
        ordanex::cad::com::ComApplicationLocator locator;
        const auto classId = locator.classIdFromProgId(text(argv[1]) + u".Control");
        if (!classId) {
            std::fwprintf(stderr, L"drawctl: %ls.Control is not registered\n", argv[1]);
            return 1;
        }
        const ordanex::cad::DispatchPtr control = locator.activeObject(*classId);
        if (command == L"prompts")
            std::printf("%zu\n", control->call(u"Prompts").toArray().size());
        else if (command == L"drawing")
            print(control->call(u"Drawing").toString());
        else
            control->call(u"Save", {text(argv[3])});
    } catch (const ordanex::cad::AutomationError& e) {
        std::fprintf(stderr, "drawctl: %s\n", e.what());
        return 1;
    }
    return 0;
}
