// Stands in for the window program Briefwart.exe in the setup's program folder where no Windows build of it
// is at hand: a start without arguments shows a top-level window captioned "Briefwart"; a start with
// "addaccount" and a payload asks "Account hinzufügen" with Ja and Nein and, on Ja, appends the account to
// config.ini with the core's own rules (its place, the protected password), then confirms it. So the setup
// test drives it the way it drives the real program.
#include "config/AccountList.h"
#include "config/IniStore.h"
#include "enrol/Base64.h"
#include "enrol/SplitFns.h"
#include "platform/AppDir.h"

#include <string>
#include <vector>
#include <windows.h>

namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, w, l);
}

int showWindow()
{
    WNDCLASSW type{};
    type.lpfnWndProc = windowProcedure;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = L"BriefwartStandIn";
    ::RegisterClassW(&type);
    HWND window = ::CreateWindowExW(0, type.lpszClassName, L"Briefwart", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                    CW_USEDEFAULT, 640, 480, nullptr, nullptr, type.hInstance, nullptr);
    if (window == nullptr)
        return 1;
    ::ShowWindow(window, SW_SHOWNORMAL);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&message);
    return 0;
}

int enrol(const wchar_t* payload)
{
    std::string text;
    for (const wchar_t* c = payload; *c != L'\0'; ++c)
        text.push_back(static_cast<char>(*c));
    std::vector<std::string> tokens;
    briefwart::enrol::SplitString(briefwart::enrol::DecodeBase64(text), '\t', tokens);
    if (tokens.size() != 3)
        return 0;
    if (::MessageBoxW(nullptr, L"Diesen Account hinzufügen?", L"Account hinzufügen",
                      MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    briefwart::config::IniStore store(briefwart::platform::configPath());
    briefwart::config::appendAccount(store, {tokens[0], tokens[1], tokens[2]});
    ::MessageBoxW(nullptr, L"Der Account wurde erfolgreich hinzugefügt und wird ab sofort mit überprüft.",
                  L"Account hinzufügen", MB_OK | MB_ICONINFORMATION);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc == 3 && std::wstring(argv[1]) == L"addaccount")
        return enrol(argv[2]);
    return showWindow();
}
