#pragma once

#include "core/Str.h"
#include "setup/WizardPage.h"

// Page 5: the options as they stand before the install starts.
class SummaryPage : public WizardPage {
public:
    SummaryPage(const Str& installDir, const Str& menuFolder, float totalSize, HWND parent);

protected:
    bool OnInitDialog() override;

private:
    Str installDir;
    Str menuFolder;
    float totalSize;
};

// A size in megabytes as the pages show it: two decimals.
Str FormatMegabytes(double megabytes);
