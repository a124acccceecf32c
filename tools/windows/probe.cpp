// For the Wine tests: what Windows itself reads from the installed game. Prints UTF-8 lines.
//   probe run PROGRAM ARGUMENTS   starts PROGRAM with ARGUMENTS as the rest of its command line,
//                                 exactly as typed at a prompt (an installer's /D= path is taken
//                                 unquoted), waits for it and ends with its exit code
//   probe run-all PROGRAM ARGUMENTS  the same, waiting for every process it starts too (as
//                                 PowerShell's Start-Process -Wait does, with a job object);
//                                 ends with the first program's exit code
//   probe shortcut LINK           the shortcut's target, its working folder and its icon's file
//   probe version FILE            the fields of the file's version resource, "Name: value"
//   probe registry ROOT\KEY       the values of KEY under HKLM or HKCU (the 64-bit view),
//                                 "Name: value"; exit code 3 when there is no such key
//   probe manifest FILE           the program's manifest (resource 1 of type RT_MANIFEST)
//   probe texts TITLE             the texts of the visible controls of every visible window
//                                 whose title begins with TITLE, "Text: ..." a line each, the
//                                 window's title first, and "Checked: ..." after each ticked
//                                 box or chosen option; exit code 3 when there is none
//   probe foreground              the title of the window that has the keyboard, "Title: ..."
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void print(const char* label, const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? n : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), n, nullptr, nullptr);
    std::printf("%s: %s\n", label, utf8.c_str());
}

int run(const wchar_t* program, const wchar_t* arguments, bool all) {
    std::wstring line = std::wstring(L"\"") + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program and what it starts in one job, whose port tells when the last has ended.
    HANDLE job = nullptr, port = nullptr;
    if (all) {
        job = CreateJobObjectW(nullptr, nullptr);
        port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        JOBOBJECT_ASSOCIATE_COMPLETION_PORT link{job, port};
        if (!job || !port ||
            !SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &link,
                                     sizeof link)) {
            std::fprintf(stderr, "probe: no job object (error %lu)\n", GetLastError());
            return 125;
        }
    }
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, all ? CREATE_SUSPENDED : 0,
                        nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "probe: cannot start the program (error %lu)\n", GetLastError());
        return 125;
    }
    if (all) {
        if (!AssignProcessToJobObject(job, process.hProcess)) {
            std::fprintf(stderr, "probe: cannot put the program in the job (error %lu)\n",
                         GetLastError());
            TerminateProcess(process.hProcess, 125);
            return 125;
        }
        ResumeThread(process.hThread);
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED data = nullptr;
        while (GetQueuedCompletionStatus(port, &message, &key, &data, INFINITE) &&
               message != JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
        }
        CloseHandle(port);
        CloseHandle(job);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 125;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

int shortcut(const wchar_t* path) {
    if (FAILED(CoInitialize(nullptr)))
        return 1;
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    int status = 1;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(path, STGM_READ))) {
        wchar_t text[MAX_PATH] = L"";
        int icon = 0;
        // The target as the shell resolves it, from the link's item list, which keeps every
        // name in UTF-16 (Wine's GetPath gives the link's ANSI copy of the path).
        PIDLIST_ABSOLUTE items = nullptr;
        if (FAILED(link->GetIDList(&items)) || !items || !SHGetPathFromIDListW(items, text))
            link->GetPath(text, MAX_PATH, nullptr, 0);
        CoTaskMemFree(items);
        print("Target", text);
        text[0] = L'\0';
        link->GetWorkingDirectory(text, MAX_PATH);
        print("WorkingDirectory", text);
        text[0] = L'\0';
        link->GetIconLocation(text, MAX_PATH, &icon);
        print("Icon", std::wstring(text) + L"," + std::to_wstring(icon));
        status = 0;
    } else {
        std::fputs("probe: cannot read the shortcut\n", stderr);
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    CoUninitialize();
    return status;
}

int version(const wchar_t* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<unsigned char> data(size);
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, data.data())) {
        std::fputs("probe: no version resource\n", stderr);
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
        auto dotted = [](DWORD high, DWORD low) {
            return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." +
                   std::to_wstring(HIWORD(low)) + L"." + std::to_wstring(LOWORD(low));
        };
        print("FixedFileVersion", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
        print("FixedProductVersion", dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
    }
    struct Translation {
        WORD language, code_page;
    }* translation = nullptr;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof *translation) {
        std::fputs("probe: no translation in the version resource\n", stderr);
        return 1;
    }
    wchar_t block[64];
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
             translation->code_page);
    for (const wchar_t* name :
         {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription", L"LegalCopyright",
          L"OriginalFilename", L"InternalName", L"CompanyName"}) {
        wchar_t* value = nullptr;
        if (VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(),
                           reinterpret_cast<void**>(&value), &length) &&
            value) {
            const std::wstring label(name);
            print(std::string(label.begin(), label.end()).c_str(), value);
        }
    }
    return 0;
}

int registry(const std::wstring& path) {
    const std::size_t cut = path.find(L'\\');
    const std::wstring root = path.substr(0, cut);
    if (cut == std::wstring::npos || (root != L"HKLM" && root != L"HKCU")) {
        std::fputs("probe: the key starts with HKLM\\ or HKCU\\\n", stderr);
        return 2;
    }
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root == L"HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                      path.substr(cut + 1).c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                      &opened) != ERROR_SUCCESS)
        return 3;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD name_length = 256, type = 0, size = 0;
        BYTE value[4096];
        size = sizeof value;
        if (RegEnumValueW(opened, i, name, &name_length, nullptr, &type, value, &size) !=
            ERROR_SUCCESS)
            break;
        const std::wstring label(name);
        const std::string ascii(label.begin(), label.end());
        if (type == REG_SZ || type == REG_EXPAND_SZ)
            print(ascii.c_str(),
                  std::wstring(reinterpret_cast<const wchar_t*>(value), size / sizeof(wchar_t))
                      .c_str());
        else if (type == REG_DWORD)
            print(ascii.c_str(), std::to_wstring(*reinterpret_cast<const DWORD*>(value)));
    }
    RegCloseKey(opened);
    return 0;
}

int manifest(const wchar_t* path) {
    const HMODULE file = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC found = file ? FindResourceW(file, MAKEINTRESOURCEW(1), RT_MANIFEST) : nullptr;
    const HGLOBAL loaded = found ? LoadResource(file, found) : nullptr;
    if (!loaded) {
        std::fputs("probe: no manifest\n", stderr);
        return 1;
    }
    std::fwrite(LockResource(loaded), 1, SizeofResource(file, found), stdout);
    std::fputc('\n', stdout);
    FreeLibrary(file);
    return 0;
}

BOOL CALLBACK print_control(HWND control, LPARAM) {
    wchar_t text[1024] = L"";
    DWORD_PTR length = 0;
    // A control of another program tells its text only when asked (an edit field's, say).
    if (IsWindowVisible(control) &&
        SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, 2000, &length) &&
        length > 0) {
        print("Text", text);
        // A ticked box or a chosen option button, once more; asked without waiting on a
        // program that does not answer.
        wchar_t kind[32] = L"";
        DWORD_PTR state = 0;
        if (GetClassNameW(control, kind, 32) && std::wstring(kind) == L"Button" &&
            SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state) &&
            state == BST_CHECKED)
            print("Checked", text);
    }
    return TRUE;
}

struct Titled {
    const wchar_t* title;
    int found;
};

BOOL CALLBACK print_window(HWND window, LPARAM data) {
    auto* titled = reinterpret_cast<Titled*>(data);
    wchar_t title[256] = L"";
    GetWindowTextW(window, title, 256);
    if (!IsWindowVisible(window) || std::wstring(title).rfind(titled->title, 0) != 0)
        return TRUE;
    ++titled->found;
    print("Text", title);
    EnumChildWindows(window, print_control, 0);
    return TRUE;
}

int texts(const wchar_t* title) {
    Titled titled{title, 0};
    EnumWindows(print_window, reinterpret_cast<LPARAM>(&titled));
    return titled.found ? 0 : 3;
}

int foreground() {
    wchar_t title[256] = L"";
    const HWND window = GetForegroundWindow();
    if (window)
        GetWindowTextW(window, title, 256);
    print("Title", title);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring what = argc > 1 ? argv[1] : L"";
    int status = 2;
    if ((what == L"run" || what == L"run-all") && argc == 4)
        status = run(argv[2], argv[3], what == L"run-all");
    else if (what == L"shortcut" && argc == 3)
        status = shortcut(argv[2]);
    else if (what == L"version" && argc == 3)
        status = version(argv[2]);
    else if (what == L"registry" && argc == 3)
        status = registry(argv[2]);
    else if (what == L"manifest" && argc == 3)
        status = manifest(argv[2]);
    else if (what == L"texts" && argc == 3)
        status = texts(argv[2]);
    else if (what == L"foreground" && argc == 2)
        status = foreground();
    else
        std::fputs(
            "usage: probe run|run-all PROGRAM ARGUMENTS | shortcut LINK | version FILE | registry "
            "KEY | "
            "manifest FILE | texts TITLE | foreground\n",
            stderr);
    std::fflush(stdout);
    return status;
}
