/*
 * Builds the product's entry in the list of installed software from the product constants, the
 * install options and the local clock.
 */
#include "install/ProductEntry.h"

#include <windows.h>

#include "core/Product.h"
#include "system/PathRules.h"

Str ProductVersion()
{
    return Str(PRODUCT_VERSION);
}

UninstallEntry ProductUninstallEntry(const InstallOptions& options)
{
    Str program = JoinPath(options.installDir, Str(PRODUCT_UNINSTALL_EXE));
    SYSTEMTIME today;
    GetLocalTime(&today);
    UninstallEntry entry;
    entry.displayName = Str(PRODUCT_TITLE);
    // Quotes keep a directory with spaces, such as C:\My Apps, within one program path.
    entry.uninstallString = Str("\"") + program + "\"";
    entry.displayIcon = program + ",0";
    entry.displayVersion = ProductVersion();
    entry.publisher = Str(PRODUCT_COMPANY);
    entry.installLocation = options.installDir;
    entry.installDate.Format("%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    // 1 byte gives 1, 1024 give 1 and 1025 give 2.
    entry.estimatedSize = static_cast<uint32_t>((options.totalSize + 1023) / 1024);
    entry.noModify = 1;
    entry.noRepair = 1;
    return entry;
}
