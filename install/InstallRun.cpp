// The install run: the log, the directories, the copy stage, and the
// registry, file-type and shortcut steps, with the undo of everything done
// before a failure up to the end of the copy.
#include "setup/SetupApp.h"

#include <string.h>

#include "install/CopyProgressDialog.h"
#include "install/InstallLog.h"
#include "setup/MessageBox.h"
#include "setup/resources/Resource.h"
#include "streams/FileStream.h"
#include "system/FileTypes.h"
#include "system/Paths.h"
#include "system/Registry.h"
#include "system/Shortcuts.h"
#include "win/FrameWindow.h"
#include "win/Text.h"

namespace {

Str Join(const Str& dir, const Str& name)
{
    return dir + Str("\\") + name;
}

bool StartsWithNoCase(const Str& text, const char* prefix)
{
    Str start = text.Left(static_cast<int>(strlen(prefix)));
    return start.EqualsNoCase(Str(prefix));
}

}  // namespace

bool SetupApp::RunInstall()
{
    Str logPath = Join(installDir, LoadText(IDS_UNINSTALL_LOG));
    FileStream log(logPath);
    if (!log.OpenWrite())
        return false;
    WriteLogHeader(log);
    if (!CreateDirectories()) {
        log.Close();
        RemoveFile(logPath);
        return false;
    }
    if (!CopyFiles(log)) {
        log.Close();
        RemoveFile(logPath);
        for (int i = 0; i < plan.directories.Count(); ++i)
            RemoveDirectoryChain(Join(installDir, plan.directories[i]));
        return false;
    }
    WriteRegistryAndTypes(log);
    CreateShortcuts(log);
    // From here the install has succeeded whatever the close reports: the
    // files, values and shortcuts are in place.
    log.Close();
    return true;
}

bool SetupApp::SkipsDirectory(const Str& entry) const
{
    return (selected[MediaFiles] == 0 && StartsWithNoCase(entry, "Samples")) ||
           (selected[ExampleDatabase] == 0 && StartsWithNoCase(entry, "Database"));
}

bool SetupApp::CreateDirectories()
{
    for (int i = 0; i < plan.directories.Count(); ++i) {
        const Str& entry = plan.directories[i];
        if (SkipsDirectory(entry))
            continue;
        Str path = Join(installDir, entry);
        while (!CreateDirectoryTree(path)) {
            if (ShowMessageBox(path + LoadText(IDS_NOT_CREATED), Str(), RetryCancelStop) != ButtonCancel)
                continue;
            for (int j = 0; j < i; ++j)
                RemoveDirectoryChain(Join(installDir, plan.directories[j]));
            return false;
        }
    }
    return true;
}

bool SetupApp::SkipsFile(const Str& path) const
{
    if (selected[MediaFiles] == 0 && StartsWithNoCase(path, "Samples"))
        return true;
    if (selected[RealTimeClip] == 0 && path == "Database\\QUORVEX.DMO")
        return true;
    if (selected[MpegClip] == 0 && path == "QUORVEX.MPG")
        return true;
    return selected[ExampleDatabase] == 0 && StartsWithNoCase(path, "Database");
}

bool SetupApp::CopyFiles(Stream& log)
{
    Str setupDir;
    ModuleDirectory(setupDir);
    Str dataDir = Join(setupDir, LoadText(IDS_CURRENT_DIR));
    Str uninstaller = Join(installDir, LoadText(IDS_UNINSTALL_EXE));

    CopyProgressDialog progress(MainWindow() != nullptr ? MainWindow()->Handle() : nullptr);
    progress.SetArchivePath(Join(setupDir, LoadText(IDS_PACK_NAME)));
    if (progress.CreateModeless()) {
        progress.CenterOnScreen();
        ShowWindow(progress.Handle(), SW_SHOW);
    }
    if (!progress.CopyFile(setupDir, LoadText(IDS_SETUP_EXE), installDir, LoadText(IDS_UNINSTALL_EXE), 0))
        return false;
    for (int i = 0; i < plan.files.Count(); ++i) {
        const FileEntry& file = plan.files[i];
        if (SkipsFile(file.path))
            continue;
        if (progress.CopyFile(dataDir, file.path, installDir, file.path, file.packed)) {
            log.WriteLine(Str("FILE=") + file.path);
            continue;
        }
        // Undo the stage: the uninstaller and every earlier entry, copied or
        // skipped (a file of that name may be left from an earlier install).
        RemoveFile(uninstaller);
        for (int j = 0; j < i; ++j)
            RemoveFile(Join(installDir, plan.files[j].path));
        return false;
    }
    log.WriteLine(Str(MidiMappingsLogLine));
    return true;
}

void SetupApp::WriteRegistryAndTypes(Stream& log)
{
    Str key = LoadText(IDS_PRODUCT_KEY);
    Str samples = selected[MediaFiles] != 0 ? Str("Samples") : Str("Test");
    Str database = selected[ExampleDatabase] != 0 ? Join(Join(installDir, Str("Database")), Str("Database.kyb")) : Str();
    RegistryWriteString(key + LoadText(IDS_VALUE_PATH), installDir, HKEY_LOCAL_MACHINE);
    RegistryWriteString(key + LoadText(IDS_VALUE_MENU), menuFolder, HKEY_LOCAL_MACHINE);
    RegistryWriteString(key + LoadText(IDS_VALUE_BPATH), Join(installDir, samples) + Str("\\"), HKEY_LOCAL_MACHINE);
    RegistryWriteString(key + LoadText(IDS_VALUE_DBP0), database, HKEY_LOCAL_MACHINE);

    for (int i = 0; i < plan.keys.Count(); ++i)
        log.WriteLine(Str("KEY=") + plan.keys[i]);

    for (int i = 0; i < plan.extensions.Count(); ++i) {
        ExtEntry& type = plan.extensions[i];
        if (!type.opener.IsEmpty())
            type.opener = Join(installDir, type.opener);
        if (!type.iconFile.IsEmpty())
            type.iconFile = Join(installDir, type.iconFile);
        RegisterFileType(type.extension, type.description, type.opener, type.iconFile, type.iconIndex, Str("open"),
                         Str("&Open"), true);
        log.WriteLine(Str("EXT=") + type.extension);
    }

    Str product = LoadText(IDS_APP_TITLE);
    RegisterUninstallEntry(product, product, Join(installDir, LoadText(IDS_UNINSTALL_EXE)));
}

void SetupApp::CreateShortcuts(Stream& log)
{
    Str menuDir = Join(ProgramsFolder(), menuFolder);
    CreateDirectoryTree(menuDir);
    const Str& desktopDir = DesktopFolder();
    for (int i = 0; i < plan.links.Count(); ++i) {
        const LinkEntry& link = plan.links[i];
        if (selected[RealTimeClip] == 0 && link.target == "QUORVEX.EXE" && !link.arguments.IsEmpty())
            continue;
        if (selected[MpegClip] == 0 && link.target == "QUORVEX.MPG")
            continue;
        Str arguments = ExpandLinkArguments(link.arguments, installDir);
        Str folder = link.desktop ? desktopDir : menuDir;
        Str target = Join(installDir, link.target);
        Str icon = Join(installDir, link.icon.IsEmpty() ? link.target : link.icon);
        CreateShortcut(Join(folder, link.name), link.pif, target, nullptr, &arguments, &icon, link.iconIndex, nullptr,
                       0, 0);
        Str line;
        line.Format("LINK=%s,%d,%d", link.name.CStr(), link.pif ? 1 : 0, link.desktop ? 1 : 0);
        log.WriteLine(line);
    }
}
