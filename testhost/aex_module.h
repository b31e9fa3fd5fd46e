// What a host sees of a plug-in file before and after loading it: its
// exports, the libraries it imports, its PiPL and its version resource, and
// a test fixture that loads it once for a whole program. For the Windows
// programs that load a built .aex (under Wine); Windows only.
//
//   const wchar_t* File() { return L"Corvintallish.aex"; }
//   class Aex : public zub::testhost::PluginFileTest<File> {};
//   TEST_F(Aex, Exports) { EXPECT_EQ(ExportedNames(module_), ...); }
#pragma once

#ifdef _WIN32

#include "hostapi/effect.h"
#include "testhost/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zub::testhost {

// A file in the folder of the running program.
inline std::filesystem::path BesideProgram(const wchar_t* name)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return std::filesystem::path(exe).parent_path() / name;
}

inline const IMAGE_NT_HEADERS* NtHeaders(HMODULE module)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base +
                                                     reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

// The names of the exported functions; `functions` gets their number.
inline std::set<std::string> ExportedNames(HMODULE module, DWORD* functions = nullptr)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const IMAGE_DATA_DIRECTORY& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    if (dir.VirtualAddress == 0)
        return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(base + nameRvas[i]));
    if (functions)
        *functions = exports->NumberOfFunctions;
    return names;
}

// The imported libraries' names in lower case.
inline std::vector<std::string> ImportedLibraries(HMODULE module)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const IMAGE_DATA_DIRECTORY& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> names;
    if (dir.VirtualAddress == 0)
        return names;
    for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        std::string name = reinterpret_cast<const char*>(base + d->Name);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        names.push_back(name);
    }
    return names;
}

// A library every Windows system has.
inline bool IsSystemLibrary(const std::string& lowerCaseName)
{
    static const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll",   "user32.dll",
                                                 "gdi32.dll",    "advapi32.dll", "ntdll.dll"};
    return system.count(lowerCaseName) != 0 || lowerCaseName.rfind("api-ms-win-", 0) == 0;
}

// A 64-bit DLL that exports exactly the two entry points a host calls and
// imports only system libraries.
inline void ExpectPluginModuleShape(HMODULE module)
{
    const IMAGE_NT_HEADERS* nt = NtHeaders(module);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
    DWORD functions = 0;
    EXPECT_EQ(ExportedNames(module, &functions), (std::set<std::string>{"EffectMain", "PluginDataEntryFunction2"}));
    EXPECT_EQ(functions, 2u);
    const std::vector<std::string> imports = ImportedLibraries(module);
    EXPECT_FALSE(imports.empty());
    for (const std::string& dll : imports)
        EXPECT_TRUE(IsSystemLibrary(dll)) << "imports " << dll;
}

// The bytes of a resource (empty when there is none).
inline std::vector<uint8_t> ResourceBytes(HMODULE module, const wchar_t* type, WORD id, WORD language)
{
    HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), language);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded)
        return {};
    const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
    return data ? std::vector<uint8_t>(data, data + SizeofResource(module, found)) : std::vector<uint8_t>();
}

// A file's version resource.
struct VersionResource {
    std::vector<char> info;  // empty when the file has none

    explicit VersionResource(const std::filesystem::path& file)
    {
        const std::wstring path = file.wstring();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        info.resize(size);
        if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, info.data()))
            info.clear();
    }
    // The fixed part, or null.
    const VS_FIXEDFILEINFO* Fixed() const
    {
        void* value = nullptr;
        UINT length = 0;
        if (info.empty() || !VerQueryValueW(info.data(), L"\\", &value, &length))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }
    // A text of the U.S. English, Unicode block; "(missing)" when absent.
    std::wstring Text(const wchar_t* key) const
    {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
        void* value = nullptr;
        UINT length = 0;
        if (info.empty() || !VerQueryValueW(info.data(), path.c_str(), &value, &length) || !value)
            return L"(missing)";
        return static_cast<const wchar_t*>(value);
    }
    // The first language and code page pair, or 0, 0.
    std::pair<WORD, WORD> Translation() const
    {
        void* value = nullptr;
        UINT length = 0;
        if (info.empty() || !VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
            length < 4)
            return {0, 0};
        const WORD* pair = static_cast<const WORD*>(value);
        return {pair[0], pair[1]};
    }
};

// Loads the plug-in file beside the program once, before the first test,
// with a private log folder, and unloads it after the last (unless a test
// already did and cleared module_).
template <const wchar_t* (*FileName)()>
class PluginFileTest : public ::testing::Test {
protected:
    static std::filesystem::path Path() { return BesideProgram(FileName()); }

    template <class F>
    static F Proc(const char* name)
    {
        // Through a plain function pointer: the documented way from FARPROC.
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
    }
    static void SetUpTestSuite()
    {
        temp_ = new PrivateTempFolder;
        module_ = LoadLibraryW(Path().wstring().c_str());
        if (module_) {
            effectMain_ = Proc<PF_EffectMainPtr>("EffectMain");
            entry_ = Proc<PF_PluginDataEntryFunction2Ptr>("PluginDataEntryFunction2");
        }
    }
    static void TearDownTestSuite()
    {
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
        delete temp_;
        temp_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(module_, nullptr) << "cannot load " << Path();
        ASSERT_NE(effectMain_, nullptr);
        ASSERT_NE(entry_, nullptr);
    }

    static inline PrivateTempFolder* temp_ = nullptr;
    static inline HMODULE module_ = nullptr;
    static inline PF_EffectMainPtr effectMain_ = nullptr;
    static inline PF_PluginDataEntryFunction2Ptr entry_ = nullptr;
};

}  // namespace zub::testhost

#endif  // _WIN32
