/*
 * Adapts console input and output on Windows. Arguments come from the wide command line as UTF-8,
 * and the standard streams switch to binary with UTF-8 console output. A program without a console
 * can attach to its parent's.
 */
#include "platform/Console.h"

#include "platform/CodePage.h"
#include "platform/win32/Win32.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace os {

std::vector<std::string> commandArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Without the wide list, argv is used without the program name.
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide[i]), wcslen(wide[i]))));
    LocalFree(wide);
    return args;
}

void prepareStandardStreams() {
    // Binary mode stops CRLF translation of the bytes passed through.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

std::string environmentVariable(const std::string& name) {
    const std::wstring key = win32::wide(name);
    const wchar_t* value = _wgetenv(key.c_str());
    if (!value) return {};
    return toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(value), wcslen(value)));
}

void attachParentConsole() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // A process that already has standard output keeps it; only one without it attaches.
    if (out && out != INVALID_HANDLE_VALUE) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    FILE* stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stdout);
    freopen_s(&stream, "CONOUT$", "w", stderr);
    SetConsoleOutputCP(CP_UTF8);
}

}  // namespace os
