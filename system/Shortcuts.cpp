#include "system/Shortcuts.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <stdio.h>

#include "system/Handles.h"
#include "system/Paths.h"

namespace {

constexpr int WideNameSize = 260;

}  // namespace

Str ShortcutFileName(const Str& basePath, bool pif)
{
    return basePath + (pif ? ".PIF" : ".LNK");
}

bool CreateShortcut(const Str& basePath, bool pif, const Str& target, const Str* workingDirectory,
                    const Str* arguments, const Str* iconFile, int iconIndex, const Str* description, WORD hotKey,
                    int showCommand)
{
    Str fileName = ShortcutFileName(basePath, pif);
    Str directory;
    if (workingDirectory != nullptr)
        directory = *workingDirectory;
    else
        PathDirectory(target, directory);
    Str args = arguments != nullptr ? *arguments : Str();
    Str icon = iconFile != nullptr ? *iconFile : target;
    Str text = description != nullptr ? *description : Str();

    ComRef<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.OutVoid())))
        return false;
    ComRef<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.OutVoid())))
        return false;
    // A name that does not fit the wide buffer cannot be saved whole.
    wchar_t wideName[WideNameSize];
    if (MultiByteToWideChar(CP_ACP, 0, fileName.CStr(), -1, wideName, WideNameSize) == 0)
        return false;

    // The setters' results are not examined: the save reports what counts.
    link->SetPath(target.CStr());
    link->SetWorkingDirectory(directory.CStr());
    link->SetArguments(args.CStr());
    link->SetIconLocation(icon.CStr(), iconIndex);
    link->SetDescription(text.CStr());
    link->SetHotkey(hotKey);
    link->SetShowCmd(showCommand);
    return SUCCEEDED(file->Save(wideName, TRUE));
}

bool RemoveShortcut(const Str& basePath, bool pif)
{
    // Only a file of the folder itself: a link in its place would be taken
    // for its target (Wine deletes a file symlink's target).
    Str file = ShortcutFileName(basePath, pif);
    Str folder;
    Str folderFinal;
    PathDirectory(file, folder);
    return FinalPathName(folder, folderFinal) && RemoveFileInside(file, folderFinal);
}
