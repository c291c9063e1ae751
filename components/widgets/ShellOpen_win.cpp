/*
 * Opens a file, folder or program through ShellExecuteW with the "open" verb, unless a handler is
 * installed, which then gets the call and supplies the result.
 */
#ifdef _WIN32

#include "ShellOpen.h"

#include <qt_windows.h>
#include <shellapi.h>

#include <string>

#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#pragma comment(lib, "user32.lib")
#endif

namespace Module1 {

namespace {

ShellOpenHandler &handler()
{
    static ShellOpenHandler instance;
    return instance;
}

} // namespace

int ShellOpen(const QString &file, const QString &parameters)
{
    if (handler())
        return handler()(file, parameters);
    // The wide-character call keeps every character of the path and the parameters.
    const std::wstring target = file.toStdWString();
    const std::wstring arguments = parameters.toStdWString();
    const HINSTANCE result = ShellExecuteW(GetDesktopWindow(), L"open", target.c_str(), arguments.c_str(),
                                           L"", SW_SHOWNORMAL);
    // The result is a number in the guise of a handle; INT_PTR comes first because a pointer is
    // wider than int on 64-bit Windows.
    return int(reinterpret_cast<INT_PTR>(result));
}

void setShellOpenHandler(ShellOpenHandler replacement)
{
    handler() = std::move(replacement);
}

} // namespace Module1

#endif
