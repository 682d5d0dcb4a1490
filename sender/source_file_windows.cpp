// Platform file: Windows source files, opened with no sharing at all.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "sender/errors.h"
#include "sender/source_file.h"

namespace {

std::wstring Widen(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const wchar_t* wide, int length)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The system's text for an error code, without the trailing full stop and
// line break that FormatMessage adds.
std::string SystemText(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
        return "System error " + std::to_string(error);
    std::string result = TrimmedSystemText(Narrow(text, static_cast<int>(length)));
    LocalFree(text);
    return result;
}

// The path as the system takes it at any length: made full (which also
// turns each / into a backslash and resolves . and ..), then written as a
// long path, since Qt's file dialog gives paths of 260 characters and more.
std::wstring SystemPath(const std::string& path)
{
    const std::wstring wide = Widen(path);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return wide;  // the open then says what is wrong with it
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return wide;
    return Widen(ExtendedLengthPath(Narrow(full.c_str(), static_cast<int>(length))));
}

// Share mode 0 is refused while anyone else has the file open, and a file
// just written is often held for a moment by a virus scanner, the indexer
// or a cloud folder's client: a few tries, within about half a second.
HANDLE OpenUnshared(const std::wstring& path)
{
    for (int tries = 1;; ++tries) {
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, 0 /* no sharing */, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION || tries == 6)
            return handle;
        Sleep(100);
    }
}

class WindowsSourceFile : public ISourceFile {
public:
    WindowsSourceFile(std::string path, HANDLE handle) : path_(std::move(path)), handle_(handle) {}
    ~WindowsSourceFile() override { CloseHandle(handle_); }
    WindowsSourceFile(const WindowsSourceFile&) = delete;
    WindowsSourceFile& operator=(const WindowsSourceFile&) = delete;

    const std::string& Path() const override { return path_; }

    std::uint64_t Size() override
    {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(handle_, &size))
            throw TransferError(ErrorKind::FileRead, CannotReadMessage(path_, SystemText(GetLastError())));
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n) override
    {
        std::size_t done = 0;
        while (done < n) {
            OVERLAPPED at{};
            const std::uint64_t from = offset + done;
            at.Offset = static_cast<DWORD>(from);
            at.OffsetHigh = static_cast<DWORD>(from >> 32);
            DWORD got = 0;
            if (!ReadFile(handle_, buffer + done, static_cast<DWORD>(n - done), &got, &at)) {
                if (GetLastError() == ERROR_HANDLE_EOF)
                    break;
                throw TransferError(ErrorKind::FileRead, CannotReadMessage(path_, SystemText(GetLastError())));
            }
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

    bool IsNamedBy(const std::string& path) override
    {
        // A handle for no access at all may be had beside our unshared one.
        const HANDLE named = CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (named == INVALID_HANDLE_VALUE)
            return false;
        BY_HANDLE_FILE_INFORMATION ours{}, theirs{};
        const bool same = GetFileInformationByHandle(handle_, &ours) && GetFileInformationByHandle(named, &theirs) &&
                          ours.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                          ours.nFileIndexHigh == theirs.nFileIndexHigh && ours.nFileIndexLow == theirs.nFileIndexLow;
        CloseHandle(named);
        return same;
    }

private:
    std::string path_;
    HANDLE handle_;
};

}  // namespace

std::unique_ptr<ISourceFile> SystemFileOpener::Open(const std::string& path)
{
    const HANDLE handle = OpenUnshared(SystemPath(path));
    if (handle == INVALID_HANDLE_VALUE)
        throw TransferError(ErrorKind::FileOpen, CannotOpenMessage(path, SystemText(GetLastError())));
    // Only files on a disk: a pipe, a console or a device has no size that a
    // header could honestly announce.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        throw TransferError(ErrorKind::FileOpen, CannotOpenMessage(path, "Not a regular file"));
    }
    return std::make_unique<WindowsSourceFile>(path, handle);
}
