/*
 * Shows the choices as they were when the page was constructed: the members hold copies, which
 * OnInitDialog writes into the body's fields.
 */
#include "setup/SummaryPage.h"

#include "setup/resources/Resource.h"

Str FormatMegabytes(double megabytes)
{
    Str text;
    text.Format("%.2f", megabytes);
    return text;
}

Str FormatBytes(int64_t bytes)
{
    // Dividing as double keeps the fraction: 1572864 bytes give 1.5 and show as "1.50".
    return FormatMegabytes(static_cast<double>(bytes) / 1048576.0);
}

SummaryPage::SummaryPage(const Str& installDir, const Str& menuFolder, int64_t totalSize, HWND parent)
    : WizardPage(IDD_SUMMARY, true, parent), installDir(installDir), menuFolder(menuFolder), totalSize(totalSize)
{
}

bool SummaryPage::OnInitDialog()
{
    WizardPage::OnInitDialog();
    Body()->SetItemText(IDC_SUMMARY_DIR, installDir.CStr());
    Body()->SetItemText(IDC_SUMMARY_MENU, menuFolder.CStr());
    Body()->SetItemText(IDC_TOTAL_SIZE, FormatBytes(totalSize).CStr());
    return true;
}
