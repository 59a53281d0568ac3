#include "setup/SetupPrompts.h"

#include "setup/MessageBox.h"
#include "setup/UnknownFilesDialog.h"
#include "system/FileHolder.h"
#include "setup/resources/Resource.h"
#include "win/Text.h"

Str ProblemText(InstallProblem problem, const Str& path)
{
    switch (problem) {
    case InstallProblem::DirectoryNotCreated:
        // The path comes first here because the loaded text is the end of the sentence: "C:\X not
        // created...".
        return path + LoadText(IDS_NOT_CREATED);
    case InstallProblem::CannotOpen:
        return LoadText(IDS_CANNOT_OPEN) + path + Str("...");
    case InstallProblem::CannotCreate:
        return LoadText(IDS_CANNOT_CREATE) + path + Str("...");
    case InstallProblem::ErrorReading:
        return LoadText(IDS_ERROR_READING) + path + Str("...");
    case InstallProblem::ErrorWriting:
        // Shares the return below the switch, so every path through the function yields a text.
        break;
    }
    return LoadText(IDS_ERROR_WRITING) + path + Str("...");
}

namespace {

// The end of a box about a file a program holds: the program where the
// system can name it, the product itself where it cannot.
Str CloseAndRetry(const Str& path)
{
    Str program;
    Str close;
    if (ProgramHoldingFile(path, program))
        close.Format(LoadText(IDS_CLOSE_PROGRAM_AND_RETRY).CStr(), program.CStr());
    else
        close = LoadText(IDS_CLOSE_AND_RETRY);
    return close;
}

}  // namespace

bool SetupPrompts::AskRetry(InstallProblem problem, const Str& path)
{
    // A destination that a running program holds says so, and what Retry
    // needs first.
    Str text = problem == InstallProblem::CannotCreate && FileHeldOpen(path)
                   ? LoadText(IDS_CANNOT_CREATE) + path + CloseAndRetry(path)
                   : ProblemText(problem, path);
    return ShowMessageBox(text, Str(), RetryCancelStop) != ButtonCancel;
}

bool SetupPrompts::ConfirmUninstall()
{
    return ShowMessageBox(LoadText(IDS_CONFIRM_UNINSTALL), LoadText(IDS_CONFIRM_UNINSTALL_CAPTION), YesNoQuestion) !=
           ButtonNo;
}

bool SetupPrompts::AskRetryDelete(const Str& path)
{
    Str text = LoadText(IDS_CANNOT_DELETE) + path + CloseAndRetry(path);
    return ShowMessageBox(text, Str(), RetryCancelStop) != ButtonCancel;
}

void SetupPrompts::OfferLeftoverFiles(const Str& installDir, const InstallPlan& log)
{
    UnknownFilesDialog leftovers(installDir, log, owner);
    leftovers.DoModal();
}
