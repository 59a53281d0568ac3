/*
 * Opens the browser at the current install directory and takes over its result only when Browse
 * returns 1; otherwise the option stays unchanged.
 */
#include "setup/InstallDirPage.h"

#include "setup/FolderBrowser.h"
#include "setup/resources/Resource.h"

InstallDirPage::InstallDirPage(Str& installDir, HWND parent) : FolderPage(IDD_INSTALL_DIR, installDir, parent)
{
    EnableBack(false);
}

void InstallDirPage::OnClickBrowse()
{
    FolderBrowser& browser = FolderBrowser::ForInstallDir();
    if (browser.Browse(option, Handle()) == 1)
        ShowOption(browser.Result());
}
