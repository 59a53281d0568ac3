#pragma once

#include <windows.h>

#include "core/Str.h"

// The shell's folder picker, in one of two modes. Install-directory mode
// browses the whole machine and returns an absolute path; menu mode browses
// the user's Start Menu programs folder and returns the chosen folder
// relative to it (empty for the programs folder itself).
class FolderBrowser {
public:
    explicit FolderBrowser(bool menuMode);
    virtual ~FolderBrowser() = default;
    FolderBrowser(const FolderBrowser&) = delete;
    FolderBrowser& operator=(const FolderBrowser&) = delete;

    // Shows the picker on initial (relative to the programs folder in menu
    // mode), owned by owner: modal over it (the owner disabled meanwhile)
    // and centred on it. 1 when a folder was chosen, 2 when the picker was
    // cancelled or gave no file-system path.
    int Browse(const Str& initial, HWND owner);
    // The folder that the last successful Browse returned, without trailing
    // backslashes.
    const Str& Result() const { return result; }

    // The two browsers of the process, made at their first use.
    static FolderBrowser& ForInstallDir();
    static FolderBrowser& ForMenuFolder();

protected:
    FolderBrowser(bool menuMode, const Str& root);
    // Shows the picker rooted at rootPath (all drives when empty), starting
    // on initialSelection when it is not empty; the chosen absolute path,
    // or false. Tests stand in for the shell here.
    virtual bool Pick(const Str& rootPath, const Str& initialSelection, Str& chosen);

    const Str& Title() const { return title; }
    // The window the picker of the running Browse belongs to.
    HWND Owner() const { return owner; }

private:
    Str title;
    Str root;
    Str initialSelection;
    Str result;
    HWND owner = nullptr;
    bool menuMode;
};
