// The window's resources (cmake/sender.rc.in), carried by this program as
// by Sender.exe: what Explorer and the loader read from them, and what the
// manifest makes of the process.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::string Manifest()
{
    const HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    if (found == nullptr)
        return {};
    const HGLOBAL loaded = ::LoadResource(nullptr, found);
    return std::string(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(nullptr, found));
}

std::wstring VersionString(const wchar_t* name)
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD ignored = 0;
    std::vector<char> info(::GetFileVersionInfoSizeW(self, &ignored));
    if (info.empty() || !::GetFileVersionInfoW(self, 0, static_cast<DWORD>(info.size()), info.data()))
        return {};
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
        return {};
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(WindowsResources, IconAndVersion)
{
    EXPECT_NE(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_EQ(VersionString(L"ProductVersion"), L"" SENDER_VERSION);
    EXPECT_EQ(VersionString(L"FileVersion"), L"" SENDER_VERSION);
    EXPECT_EQ(VersionString(L"OriginalFilename"), L"Sender.exe");
}

TEST(WindowsResources, ManifestAsksWhatTheWindowNeeds)
{
    const std::string manifest = Manifest();
    ASSERT_FALSE(manifest.empty());
    for (const char* wanted : {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                               "level=\"asInvoker\"", "WindowsSettings\">true</longPathAware>",
                               "WindowsSettings\">UTF-8</activeCodePage>"})
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
    // Qt sets the awareness at run time; the manifest's would come first.
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
}

// What the loader made of it: comctl32 comes from the common controls'
// assembly the manifest names (version 6, themed), and narrow calls take
// UTF-8.
TEST(WindowsResources, ManifestTakesEffect)
{
    ACTCTX_SECTION_KEYED_DATA found{};
    found.cbSize = sizeof found;
    EXPECT_TRUE(::FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll",
                                           &found))
        << "comctl32 is not redirected to the common controls' assembly";
    EXPECT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8)) << "activeCodePage is not in effect";
}

}  // namespace
