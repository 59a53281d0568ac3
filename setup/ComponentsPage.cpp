/*
 * Ties six check boxes to the choices in the shared install options, through one table of control
 * ids. Opening the page fills boxes and sizes from the options; a click on a box reads all six
 * back and then refreshes the total, which is stored in the options too.
 */
#include "setup/ComponentsPage.h"

#include "install/Components.h"
#include "setup/SummaryPage.h"
#include "setup/resources/Resource.h"
#include "win/Text.h"

namespace {

// Check box and size field of each component, and the size field's name,
// by Component index.
struct Row {
    int check;
    int size;
    int sizeName;
};
// A row's position also indexes selected, componentSizes and sizeFields, so reordering rows alone
// would tie a box to another component's choice.
constexpr Row rows[6] = {
    {IDC_ENGINE, IDC_ENGINE_SIZE, IDS_ENGINE_SIZE_NAME},
    {IDC_EDITOR, IDC_EDITOR_SIZE, IDS_EDITOR_SIZE_NAME},
    {IDC_MEDIA_FILES, IDC_MEDIA_FILES_SIZE, IDS_MEDIA_FILES_SIZE_NAME},
    {IDC_DATABASE, IDC_DATABASE_SIZE, IDS_DATABASE_SIZE_NAME},
    {IDC_REALTIME_CLIP, IDC_REALTIME_CLIP_SIZE, IDS_REALTIME_CLIP_SIZE_NAME},
    {IDC_MPEG_CLIP, IDC_MPEG_CLIP_SIZE, IDS_MPEG_CLIP_SIZE_NAME},
};

}  // namespace

ComponentsPage::ComponentsPage(InstallOptions& options, HWND parent)
    : WizardPage(IDD_COMPONENTS, true, parent), options(options)
{
}

bool ComponentsPage::OnInitDialog()
{
    WizardPage::OnInitDialog();
    for (int i = 0; i < 6; ++i) {
        // Only the value 1 shows as ticked.
        Body()->CheckItem(rows[i].check, options.selected[i] == 1);
        Body()->SetItemText(rows[i].size, FormatBytes(options.componentSizes[i]).CStr());
        sizeFields[i].SetAccessibleName(LoadText(rows[i].sizeName).CStr());
        sizeFields[i].Attach(Body()->Item(rows[i].size));
    }
    ShowTotal();
    return true;
}

void ComponentsPage::ShowTotal()
{
    options.totalSize = SelectedTotal(options);
    Body()->SetItemText(IDC_TOTAL_SIZE, FormatBytes(options.totalSize).CStr());
}

bool ComponentsPage::OnCommand(int id, int notifyCode, HWND control)
{
    for (const Row& row : rows) {
        if (row.check != id || notifyCode != BN_CLICKED)
            continue;
        // Ticked again before the loop reads the boxes: unticking Engine still leaves selected[0]
        // at 1.
        Body()->CheckItem(IDC_ENGINE, true);
        Body()->CheckItem(IDC_EDITOR, true);
        for (int i = 0; i < 6; ++i)
            options.selected[i] = Body()->IsItemChecked(rows[i].check) ? 1 : 0;
        // Must follow the loop, since the total is worked out from options, not from the boxes.
        ShowTotal();
        return true;
    }
    return WizardPage::OnCommand(id, notifyCode, control);
}
