// pak: builds, lists, extracts and verifies the package archives that Setup
// reads. Errors are one line on standard error and a non-zero exit status.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/pak/Archive.h"
#include "tools/pak/ManifestCheck.h"
#include "tools/pak/ManifestStamp.h"

namespace {

const char usage[] =
    "usage: pak build [-C DIR] [--prefix EXE] [--threads N] ARCHIVE NAME...\n"
    "       pak list ARCHIVE\n"
    "       pak extract ARCHIVE [-o DIR] [NAME...]\n"
    "       pak verify ARCHIVE\n"
    "       pak check MANIFEST [-C DIR] [--archive ARCHIVE]\n"
    "       pak stamp MANIFEST [-C DIR] -o OUT\n"
    "NAME is a member name as the manifest writes it (Editor.exe, Docs\\Read.txt),\n"
    "read from DIR/NAME; at most 16 bytes.\n";

// Returns the exit status so that a command can end with "return Fail(error)". The message is
// passed as an argument and not as the format, so a percent sign in a path prints as it stands.
int Fail(const std::string& message)
{
    fprintf(stderr, "pak: %s\n", message.c_str());
    return 1;
}

// Status 2 sets a wrong command line apart from status 1, which means the command ran and failed
// or found problems.
int Usage()
{
    fputs(usage, stderr);
    return 2;
}

// Prints each problem as "manifest:line: message"; whether there were any.
bool ReportProblems(const std::string& manifest, const std::vector<ManifestProblem>& problems)
{
    for (const ManifestProblem& p : problems)
        fprintf(stderr, "%s:%d: %s\n", manifest.c_str(), p.line, p.message.c_str());
    return !problems.empty();
}

int Build(int argc, char** argv)
{
    BuildOptions options;
    int i = 0;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        // Each option here takes a value, so one check covers every ++i below; a trailing "-C"
        // gets the usage text.
        if (i + 1 >= argc)
            return Usage();
        if (strcmp(argv[i], "-C") == 0)
            options.sourceDir = argv[++i];
        else if (strcmp(argv[i], "--prefix") == 0)
            options.prefixExe = argv[++i];
        else if (strcmp(argv[i], "--threads") == 0)
            options.threads = atoi(argv[++i]);
        else
            return Usage();
    }
    if (i >= argc)
        return Usage();
    std::string archive = argv[i++];
    std::vector<std::string> names(argv + i, argv + argc);
    std::string error;
    if (!BuildArchive(archive, names, options, error))
        return Fail(error);
    printf("built %s: %zu members\n", archive.c_str(), names.size());
    return 0;
}

int List(int argc, char** argv)
{
    if (argc != 1)
        return Usage();
    std::vector<MemberInfo> members;
    std::string error;
    if (!ListArchive(argv[0], members, error))
        return Fail(error);
    printf("%-16s %12s %12s\n", "name", "stored", "original");
    int damaged = 0;
    for (const MemberInfo& m : members) {
        std::string name = PrintableName(m.name);
        if (!m.damage.empty()) {
            printf("%-16s %12u %12s\n", name.c_str(), m.storedSize, "damaged");
            fprintf(stderr, "pak: member %s is damaged: %s\n", name.c_str(), m.damage.c_str());
            ++damaged;
            continue;
        }
        printf("%-16s %12u %12u\n", name.c_str(), m.storedSize, m.originalSize);
    }
    return damaged > 0 ? 1 : 0;
}

// Options and names may be mixed after the archive, so "a.pak Editor.exe -o out" works, and the
// last -o wins. Any other word, with a dash or not, is taken as a member name. Without names the
// list goes to ExtractArchive empty.
int Extract(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    std::string archive = argv[0];
    std::string outputDir = ".";
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-o") == 0) {
            if (++i >= argc)
                return Usage();
            outputDir = argv[i];
        } else {
            names.push_back(argv[i]);
        }
    }
    std::string error;
    if (!ExtractArchive(archive, names, outputDir, error))
        return Fail(error);
    return 0;
}

// Failure comes in two forms: a false return carries one error that ended the check, while a true
// return may still bring a list of problems. The success line is printed only when both are
// absent.
int Verify(int argc, char** argv)
{
    if (argc != 1)
        return Usage();
    std::vector<std::string> problems;
    std::string error;
    if (!VerifyArchive(argv[0], problems, error))
        return Fail(error);
    for (const std::string& p : problems)
        fprintf(stderr, "pak: %s\n", p.c_str());
    if (!problems.empty())
        return 1;
    printf("%s: every member decodes to its recorded length\n", argv[0]);
    return 0;
}

// After the manifest, arguments are read in pairs of option and value, so a lone word at the end
// is refused before its text is looked at. The archive stays empty when --archive is not given.
int Check(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    std::string manifest = argv[0];
    std::string productDir = ".";
    std::string archive;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc)
            return Usage();
        if (strcmp(argv[i], "-C") == 0)
            productDir = argv[++i];
        else if (strcmp(argv[i], "--archive") == 0)
            archive = argv[++i];
        else
            return Usage();
    }
    std::vector<ManifestProblem> problems;
    std::string error;
    if (!CheckManifest(manifest, productDir, archive, problems, error))
        return Fail(error);
    if (ReportProblems(manifest, problems))
        return 1;
    printf("%s: no problems found\n", manifest.c_str());
    return 0;
}

int Stamp(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    std::string manifest = argv[0];
    std::string productDir = ".";
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc)
            return Usage();
        if (strcmp(argv[i], "-C") == 0)
            productDir = argv[++i];
        else if (strcmp(argv[i], "-o") == 0)
            out = argv[++i];
        else
            return Usage();
    }
    // The output is written as an option but is required, and an empty value counts as none.
    if (out.empty())
        return Usage();
    std::vector<ManifestProblem> problems;
    std::string error;
    if (!StampManifest(manifest, productDir, out, problems, error))
        return Fail(error);
    // A true return from StampManifest is not yet success: the problems it collected still give
    // status 1 and hold back the line that reports the stamping.
    if (ReportProblems(manifest, problems))
        return 1;
    printf("%s: stamped from %s\n", out.c_str(), productDir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    if (command == "build")
        return Build(argc - 2, argv + 2);
    if (command == "list")
        return List(argc - 2, argv + 2);
    if (command == "extract")
        return Extract(argc - 2, argv + 2);
    if (command == "verify")
        return Verify(argc - 2, argv + 2);
    if (command == "check")
        return Check(argc - 2, argv + 2);
    if (command == "stamp")
        return Stamp(argc - 2, argv + 2);
    return Usage();
}
