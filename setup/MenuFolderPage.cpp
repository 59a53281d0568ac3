/*
 * Turns a folder picked in the browser into a menu folder by adding the default folder name:
 * "Games" with the default "Kit" gives "Games\Kit". A pick that is not confirmed leaves the option
 * alone.
 */
#include "setup/MenuFolderPage.h"

#include "setup/FolderBrowser.h"
#include "setup/resources/Resource.h"
#include "system/Paths.h"

Str MenuFolderInside(const Str& picked, const Str& defaultFolderName)
{
    // Without this case an empty pick would give a path with a leading backslash.
    if (picked.IsEmpty())
        return defaultFolderName;
    return picked + Str("\\") + defaultFolderName;
}

MenuFolderPage::MenuFolderPage(Str& menuFolder, const Str& defaultFolderName, HWND parent)
    : FolderPage(IDD_MENU_FOLDER, menuFolder, parent), defaultFolderName(defaultFolderName)
{
}

void MenuFolderPage::OnClickBrowse()
{
    // The picker opens on the folder that holds the current menu folder.
    Str initial;
    PathDirectory(option, initial);
    FolderBrowser& browser = FolderBrowser::ForMenuFolder();
    if (browser.Browse(initial, Handle()) == 1)
        ShowOption(MenuFolderInside(browser.Result(), defaultFolderName));
}
