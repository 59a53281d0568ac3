#include "install/Components.h"

#include "core/Product.h"
#include "install/CopyStage.h"

namespace {

int Larger(int a, int b)
{
    return a > b ? a : b;
}

// Characters by which dir, itself a directory the install makes, passes
// CreateDirectory's limit.
int DirectoryExcess(const Str& dir)
{
    return Larger(0, Utf16Length(dir) - MaxDirectoryLength);
}

bool Chosen(const InstallOptions& options, Component component)
{
    return options.selected[component] != 0;
}

// A negative length (the file is unreadable or too large for the 32-bit
// count) counts as nothing rather than taking bytes off the total.
int64_t Counted(int length)
{
    return length > 0 ? length : 0;
}

}  // namespace

bool SkipsDirectory(const InstallOptions& options, const Str& entry)
{
    return (!Chosen(options, MediaFiles) && PathStartsWith(entry, product::MediaFolder)) ||
           (!Chosen(options, ExampleDatabase) && PathStartsWith(entry, product::DatabaseFolder));
}

// Folders match by prefix and clips by their whole path. A clip inside the database folder is
// therefore left out when either its own choice or the database is off.
bool SkipsFile(const InstallOptions& options, const Str& path)
{
    if (!Chosen(options, MediaFiles) && PathStartsWith(path, product::MediaFolder))
        return true;
    if (!Chosen(options, RealTimeClip) && path == product::RealTimeClipFile)
        return true;
    if (!Chosen(options, MpegClip) && path == product::MpegClipFile)
        return true;
    return !Chosen(options, ExampleDatabase) && PathStartsWith(path, product::DatabaseFolder);
}

bool SkipsLink(const InstallOptions& options, const LinkEntry& link)
{
    // Only engine links with arguments belong to the clip; the plain engine link stays.
    if (!Chosen(options, RealTimeClip) && link.target == product::EngineFile && !link.arguments.IsEmpty())
        return true;
    return !Chosen(options, MpegClip) && link.target == product::MpegClipFile;
}

int64_t SelectedTotal(const InstallOptions& options)
{
    // Common has no choice of its own and is the last component, so the loop stops before it and
    // it is not added twice. The sum is 64-bit because media files alone may pass 32 bits.
    int64_t total = options.componentSizes[Common];
    for (int c = 0; c < ComponentCount - 1; ++c) {
        if (options.selected[c] == 1)
            total += options.componentSizes[c];
    }
    return total;
}

void MeasureComponentSizes(const InstallPlan& plan, const Str& setupDir, DiskAccess& disk, InstallOptions& options)
{
    for (int64_t& size : options.componentSizes)
        size = 0;
    Str archivePath = JoinPath(setupDir, Str(PRODUCT_PACK_NAME));
    for (int i = 0; i < plan.files.Count(); ++i) {
        const FileEntry& file = plan.files[i];
        // Any other packed flag is a file the copy stage refuses.
        if (file.packed != 0 && file.packed != 1)
            continue;
        // A plain file's length as the CD's folder lists it: at ten
        // thousand files, opening each would hold the wizard back seconds.
        int64_t bytes = file.packed == 0 ? Counted(disk.PlainLength(JoinPath(setupDir, file.path)))
                                         : Counted(disk.PackedLength(archivePath, file.path));
        options.componentSizes[ComponentOfPath(file.path)] += bytes;
    }
    options.componentSizes[Common] += Counted(disk.PlainLength(JoinPath(setupDir, Str(PRODUCT_SETUP_EXE))));
}

int InstallPathExcess(const InstallPlan& plan, const Str& installDir)
{
    // Each by the name it is kept aside under while a later run over the
    // installation replaces it, the longest the runs make of it.
    DynArray<Str> files;
    for (int i = 0; i < plan.files.Count(); ++i)
        files.Append(plan.files[i].path + PRODUCT_KEPT_SUFFIX);
    files.Append(Str(PRODUCT_UNINSTALL_LOG PRODUCT_KEPT_SUFFIX));
    files.Append(Str(PRODUCT_UNINSTALL_EXE PRODUCT_KEPT_SUFFIX));
    int excess = Larger(DirectoryExcess(installDir), PathExcess(installDir, files, MaxPathLength));
    return Larger(excess, PathExcess(installDir, plan.directories, MaxDirectoryLength));
}

int MenuPathExcess(const InstallPlan& plan, const Str& programsFolder, const Str& menuFolder)
{
    Str menuDir = menuFolder.IsEmpty() ? programsFolder : JoinPath(programsFolder, menuFolder);
    DynArray<Str> shortcuts;
    for (int i = 0; i < plan.links.Count(); ++i) {
        const LinkEntry& link = plan.links[i];
        if (!link.desktop)
            shortcuts.Append(link.name + (link.pif ? ".PIF" : ".LNK"));
    }
    // With no menu folder, the shortcuts go straight into programsFolder, so there is no new
    // directory to hold to the directory limit.
    int excess = menuFolder.IsEmpty() ? 0 : DirectoryExcess(menuDir);
    return Larger(excess, PathExcess(menuDir, shortcuts, MaxPathLength));
}
