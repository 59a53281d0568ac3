#pragma once

#include "core/DynArray.h"
#include "core/Str.h"
#include "manifest/InstallPlan.h"
#include "system/Paths.h"

// The install directory as the uninstaller acts in it. The log's entries
// are outside input twice over: their text can climb out of the directory
// (system/PathRules), and the disk can hold links that lead elsewhere. Each
// entry is judged by both: by its text, and by the object it reaches, which must be
// an entry of its own (never a link taken for its target) inside the
// install directory's own final path, taken when the object is made.
class InstallTree {
public:
    explicit InstallTree(const Str& installDir);

    // Whether the relative path (a FILE path, a directory, a fixed name)
    // names an entry that may be deleted or removed: its text stays inside
    // and what it reaches lies inside, not through or as a link.
    bool Holds(const Str& relative) const;
    // Deletes the file relative when Holds; true when it was deleted.
    bool RemoveFile(const Str& relative) const;
    // RemoveFile of every entry of files, a few at a time: each deletion
    // waits mostly for the system (under Wine for its server), so that
    // several in flight take about the time of one. The order of the
    // deletions is not kept; each is judged on its own as RemoveFile judges
    // it. Returns how many were deleted.
    int RemoveFiles(const DynArray<FileEntry>& files) const;
    // Removes the directory relative while empty, then its parents while
    // empty, up to the install directory, which stays.
    void RemoveEmptyDirectories(const Str& relative) const;
    // Removes the install directory itself when it is empty and not a link.
    void RemoveTop() const;

    // installDir + "\" + relative, as text.
    Str Path(const Str& relative) const;
    const Str& Directory() const { return dir; }

private:
    Str dir;
    Str final;
};
