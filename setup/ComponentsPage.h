#pragma once

#include "manifest/InstallPlan.h"
#include "setup/WizardPage.h"

// Page 4: which parts of the product to install, with their sizes and the
// total they need. Engine and Editor cannot be unticked.
class ComponentsPage : public WizardPage {
public:
    ComponentsPage(unsigned char (&selected)[6], const float (&componentSizes)[ComponentCount], float& totalSize,
                   HWND parent);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;

private:
    void ShowTotal();

    unsigned char (&selected)[6];
    const float (&componentSizes)[ComponentCount];
    float& totalSize;
};

// The size the selection needs: the common files plus each selected
// component, summed in index order in double precision.
double SelectedTotal(const unsigned char (&selected)[6], const float (&componentSizes)[ComponentCount]);
