#pragma once

#include "setup/FolderPage.h"

// Page 3: the Start Menu folder, relative to the user's programs folder.
// Picking a folder places the product's own folder inside the one picked.
class MenuFolderPage : public FolderPage {
public:
    MenuFolderPage(Str& menuFolder, const Str& defaultFolderName, HWND parent);

protected:
    void OnClickBrowse() override;

private:
    Str defaultFolderName;
};

// The menu folder after a pick in the programs folder: the product's
// folder inside the one picked (picked is empty for the programs folder).
Str MenuFolderInside(const Str& picked, const Str& defaultFolderName);
