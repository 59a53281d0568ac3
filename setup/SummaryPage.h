#pragma once

#include <stdint.h>

#include "core/Str.h"
#include "setup/WizardPage.h"

// Page 5: the options as they stand before the install starts.
class SummaryPage : public WizardPage {
public:
    SummaryPage(const Str& installDir, const Str& menuFolder, int64_t totalSize, HWND parent);

protected:
    bool OnInitDialog() override;

private:
    Str installDir;
    Str menuFolder;
    int64_t totalSize;  // bytes
};

// A size in megabytes as the pages show it: two decimals.
Str FormatMegabytes(double megabytes);
// A size in bytes, shown in megabytes of 2^20 bytes.
Str FormatBytes(int64_t bytes);
