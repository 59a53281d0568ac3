#include "setup/FolderBrowser.h"

#include <windows.h>
#include <shlobj.h>

#include "setup/resources/Resource.h"
#include "system/Registry.h"
#include "win/Dialog.h"
#include "win/Text.h"

namespace {

constexpr UINT PickerFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;

// An item id list from the shell, freed with the task allocator.
class ItemIdList {
public:
    ItemIdList() = default;
    ~ItemIdList()
    {
        if (pidl != nullptr)
            CoTaskMemFree(pidl);
    }
    ItemIdList(const ItemIdList&) = delete;
    ItemIdList& operator=(const ItemIdList&) = delete;
    LPITEMIDLIST* Out() { return &pidl; }
    LPITEMIDLIST Get() const { return pidl; }

private:
    LPITEMIDLIST pidl = nullptr;
};

// The shell item of a directory path, parsed by the desktop folder.
void ParsePath(const Str& path, ItemIdList& out)
{
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)) || desktop == nullptr)
        return;
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path.CStr(), -1, wide, MAX_PATH) > 0)
        desktop->ParseDisplayName(nullptr, nullptr, wide, nullptr, out.Out(), nullptr);
    desktop->Release();
}

// What the picker's callback is given.
struct PickerStart {
    const Str& selection;
    HWND owner;
};

int CALLBACK PickerCallback(HWND picker, UINT msg, LPARAM, LPARAM data)
{
    if (msg != BFFM_INITIALIZED)
        return 0;
    const PickerStart* start = reinterpret_cast<const PickerStart*>(data);
    // The shell places an owned picker where its template says (Wine: the
    // screen's top-left corner, Windows: the middle of the screen), away
    // from the window it belongs to.
    CenterWindowOn(picker, start->owner);
    const Str* initial = &start->selection;
    if (initial->IsEmpty())
        return 0;
    // Selected by its path in UTF-16: Wine's picker finds the folder only
    // through the wide message. The menu picker's start is often its root
    // (the Programs folder, for a menu folder right inside it), which
    // Windows selects; Wine 8's picker cannot select its root by path and
    // selects the root's first child instead, or nothing while the tree is
    // still filling.
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, initial->CStr(), -1, wide, MAX_PATH) > 0)
        SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(wide));
    return 0;
}

}  // namespace

FolderBrowser::FolderBrowser(bool menuMode) : FolderBrowser(menuMode, menuMode ? ProgramsFolder() : Str()) {}

FolderBrowser::FolderBrowser(bool menuMode, const Str& root)
    : title(LoadText(menuMode ? IDS_PICK_MENU_FOLDER : IDS_PICK_INSTALL_DIR)), root(root), menuMode(menuMode)
{
}

FolderBrowser& FolderBrowser::ForInstallDir()
{
    static FolderBrowser browser(false);
    return browser;
}

FolderBrowser& FolderBrowser::ForMenuFolder()
{
    static FolderBrowser browser(true);
    return browser;
}

int FolderBrowser::Browse(const Str& initial, HWND ownerWindow)
{
    owner = ownerWindow;
    initialSelection = menuMode ? root + Str("\\") + initial : initial;
    Str chosen;
    if (!Pick(menuMode ? root : Str(), initialSelection, chosen))
        return 2;
    chosen.TrimRight("\\");
    if (menuMode) {
        int n = root.Length() < chosen.Length() ? root.Length() : chosen.Length();
        chosen.DropLeft(n);
        chosen.TrimLeft("\\");
    }
    result = chosen;
    return 1;
}

bool FolderBrowser::Pick(const Str& rootPath, const Str& initial, Str& chosen)
{
    // The picker finds a folder by its path only without trailing
    // backslashes (a drive's root keeps its own).
    Str selection = initial;
    selection.TrimRight("\\");
    if (selection.Length() == 2 && selection.CharAt(1) == ':')
        selection += Str("\\");

    ItemIdList rootItem;
    if (rootPath.IsEmpty())
        SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, rootItem.Out());
    else
        ParsePath(rootPath, rootItem);

    char displayName[MAX_PATH] = "";
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pidlRoot = rootItem.Get();  // null: the tree starts at the desktop
    info.pszDisplayName = displayName;
    info.lpszTitle = title.CStr();
    info.ulFlags = PickerFlags;
    info.lpfn = PickerCallback;
    PickerStart start = {selection, owner};
    info.lParam = reinterpret_cast<LPARAM>(&start);

    ItemIdList picked;
    *picked.Out() = SHBrowseForFolderA(&info);
    if (picked.Get() == nullptr)
        return false;
    char path[MAX_PATH];
    if (!SHGetPathFromIDListA(picked.Get(), path))
        return false;
    chosen = Str(path);
    return true;
}
