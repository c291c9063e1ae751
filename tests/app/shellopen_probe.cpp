// Started by tst_shellopen through the Windows shell: writes the command-line text it was
// given, as UTF-8, to the file KTR_SHELLOPEN_OUT names (written under another name first and
// renamed into place, so the test never reads half of it).

#include <windows.h>

#include <string>

int main()
{
    wchar_t out[32768];
    const DWORD length = GetEnvironmentVariableW(L"KTR_SHELLOPEN_OUT", out, 32768);
    if (length == 0 || length >= 32768)
        return 2;
    const wchar_t *line = GetCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    const std::wstring part = std::wstring(out) + L".part";
    const HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok && MoveFileExW(part.c_str(), out, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
