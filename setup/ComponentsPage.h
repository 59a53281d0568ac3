#pragma once

#include "install/InstallOptions.h"
#include "setup/WizardPage.h"
#include "win/Accessible.h"

// Page 4: which parts of the product to install, with their sizes and the
// total they need. Engine and Editor cannot be unticked.
class ComponentsPage : public WizardPage {
public:
    // The page edits options' choices and total; the sizes are read only.
    ComponentsPage(InstallOptions& options, HWND parent);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;

private:
    void ShowTotal();

    InstallOptions& options;
    // The size fields, named by their components: the system would name
    // each by the text before it, the unit of the row above.
    AccessibleControl sizeFields[6];
};
