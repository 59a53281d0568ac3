#pragma once

#include <string>
#include <vector>

#include "tests/e2e/Scenario.h"

// Steps that the install and uninstall scenarios share.
namespace scenario {

// The sample product's source tree (KIT_SAMPLE_PRODUCT, its files/ folder)
// as a Windows path; empty when there is none.
std::string SampleProduct();

// The component choices of the components page, by component index.
struct Choice {
    bool media = false;
    bool database = true;
    bool realTime = true;
    bool mpeg = true;
};
constexpr Choice Everything = {true, true, true, true};
constexpr Choice NothingOptional = {false, false, false, false};

// Drives the wizard from its first page to the summary with these options.
// Fails the test (and returns false) when any page or box is not as
// expected on the way.
bool WizardToSummary(SetupRun& run, const std::string& installDir, const std::string& menuFolder,
                     const Choice& choice);

// Replaces the manifest embedded in a copy of Setup.exe.
bool ReplaceManifest(const std::string& exe, const std::string& manifest);

// A shortcut file read back through the shell's link object.
struct Shortcut {
    bool loaded = false;
    std::string target;
    std::string arguments;
    std::string workingDirectory;
    std::string iconFile;
    int iconIndex = -1;
};
Shortcut ReadShortcut(const std::string& path);

// The per-user shell folders, as the registry names them.
std::string ProgramsFolder();
std::string DesktopFolder();

}  // namespace scenario
