#pragma once

#include "setup/FolderPage.h"

// Page 2: the install directory, typed or picked. The directory is checked
// only when Next is pressed.
class InstallDirPage : public FolderPage {
public:
    InstallDirPage(Str& installDir, HWND parent);

protected:
    void OnClickBrowse() override;
};
