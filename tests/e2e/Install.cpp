#include "tests/e2e/Install.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>

#include "tools/pak/Archive.h"

namespace scenario {

std::string SampleProduct()
{
    return WindowsPathFromEnvironment("KIT_SAMPLE_PRODUCT");
}

namespace {

constexpr int IdFolder = 1008;

void SetCheck(SetupRun& run, int id, bool on)
{
    if (robot::Checked(run.Control(id)) != on)
        robot::Click(run.Control(id));
    robot::WaitFor([&] { return robot::Checked(run.Control(id)) == on; });
}

}  // namespace

void ChooseComponents(SetupRun& run, const Choice& choice)
{
    SetCheck(run, 1039, choice.media);
    SetCheck(run, 1038, choice.database);
    SetCheck(run, 1018, choice.realTime);
    SetCheck(run, 1019, choice.mpeg);
    run.Next();
    if (choice.database && !choice.media) {
        EXPECT_EQ(0u, run.AnswerBox(IDOK).find("If you install the example database without"));
    }
}

std::string AnswerFinalBox(SetupRun& run, std::string* caption)
{
    robot::MessageBoxView box;
    if (!run.Box(box, 120000))
        return "<no final box>";
    if (caption != nullptr)
        *caption = box.caption;
    robot::Answer(box, IDOK);
    DWORD code = 99;
    EXPECT_TRUE(run.WaitExit(code));
    EXPECT_EQ(0u, code);
    return box.text;
}

bool WizardToSummary(SetupRun& run, const std::string& installDir, const std::string& menuFolder,
                     const Choice& choice)
{
    bool ok = false;
    [&] {
        ASSERT_TRUE(WizardToInstallDir(run));
        run.Type(IdFolder, installDir);
        run.Next();
        if (IsDirectory(installDir))
            run.AnswerBox(IDYES);
        ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
        run.Type(IdFolder, menuFolder);
        run.Next();
        ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
        ChooseComponents(run, choice);
        ASSERT_EQ(PageKind::Summary, KindOf(run.Page()));
        ok = true;
    }();
    return ok;
}

bool ReplaceManifest(const std::string& exe, const std::string& manifest)
{
    HANDLE update = BeginUpdateResourceA(exe.c_str(), FALSE);
    if (update == nullptr)
        return false;
    bool ok = UpdateResourceA(update, "TXT", MAKEINTRESOURCEA(122), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                              const_cast<char*>(manifest.data()), static_cast<DWORD>(manifest.size())) != 0;
    return EndUpdateResourceA(update, ok ? FALSE : TRUE) != 0 && ok;
}

std::string AddLargePackedMember(const std::string& cdDir, size_t size)
{
    // Letters drawn at random from sixteen: the data compress by a third
    // into matches of three or four bytes, the slowest kind to decode, so
    // that the copy lasts long enough to be watched.
    std::string big(size, '\0');
    unsigned x = 12345;
    for (size_t i = 0; i < big.size(); ++i) {
        x = x * 1103515245u + 12345u;
        big[i] = "Quorvex large member "[(x >> 24) % 16];
    }
    ScratchDir extra("extra");
    bool ok = WriteFile(extra.File("BIG.DAT"), big);
    for (const char* packed : {"QUORVEX.EXE", "Editor.exe", "QUORVEX.HTM"})
        ok = ok && CopyFileA((SampleProduct() + "\\" + packed).c_str(), extra.File(packed).c_str(), FALSE);
    BuildOptions options;
    options.sourceDir = extra.Path();
    std::string error;
    ok = ok && BuildArchive(cdDir + "\\Setup.pak", {"QUORVEX.EXE", "Editor.exe", "QUORVEX.HTM", "BIG.DAT"}, options,
                            error);
    std::string manifest = ReadFile(KIT_SOURCE_MANIFEST);
    const std::string after = "FILE=Editor.exe,1\r\n";
    size_t at = manifest.find(after);
    ok = ok && at != std::string::npos;
    if (ok) {
        manifest.insert(at + after.size(), "FILE=BIG.DAT,1\r\n");
        ok = ReplaceManifest(cdDir + "\\Setup.exe", manifest);
    }
    if (!ok) {
        ADD_FAILURE() << "cannot add BIG.DAT to " << cdDir << " " << error;
        return "";
    }
    return big;
}

Shortcut ReadShortcut(const std::string& path)
{
    Shortcut s;
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
            SUCCEEDED(file->Load(wide, STGM_READ))) {
            char text[MAX_PATH * 2];
            s.loaded = true;
            if (SUCCEEDED(link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH)))
                s.target = text;
            if (SUCCEEDED(link->GetArguments(text, sizeof text)))
                s.arguments = text;
            if (SUCCEEDED(link->GetWorkingDirectory(text, sizeof text)))
                s.workingDirectory = text;
            int index = -1;
            if (SUCCEEDED(link->GetIconLocation(text, sizeof text, &index))) {
                s.iconFile = text;
                s.iconIndex = index;
            }
        }
        if (file != nullptr)
            file->Release();
        link->Release();
    }
    CoUninitialize();
    return s;
}

std::string ProgramsFolder()
{
    return RegistryValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                         "Programs");
}

std::string DesktopFolder()
{
    return RegistryValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                         "Desktop");
}

}  // namespace scenario
