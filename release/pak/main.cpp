// pak: builds, lists, extracts and verifies the package archives that Setup
// reads. Errors are one line on standard error and a non-zero exit status.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>
#endif

#include <filesystem>

#include <string>
#include <vector>

#include "core/Product.h"
#include "release/pak/Archive.h"
#include "release/pak/CdFolder.h"
#include "release/pak/LicenceCheck.h"
#include "release/pak/ManifestCheck.h"
#include "release/pak/ManifestStamp.h"

namespace {

// Note that --image is a bare flag for check but takes a path for check-cd; the two parsers treat
// it accordingly.
const char usage[] =
    "usage: pak build [-C DIR] [--prefix EXE] [--threads N] ARCHIVE NAME...\n"
    "       pak list ARCHIVE\n"
    "       pak extract ARCHIVE [-o DIR] [NAME...]\n"
    "       pak verify ARCHIVE\n"
    "       pak check MANIFEST [-C DIR] [--archive ARCHIVE] [--image]\n"
    "       pak stamp MANIFEST [-C DIR] -o OUT\n"
    "       pak check-licence LICENCE\n"
    "       pak layout MANIFEST [-C DIR] [--threads N] CD\n"
    "       pak check-cd CD [--media cd|dvd] [--image ISO]\n"
    "       pak is-cd CD\n"
    "       pak exchange NEW OUT\n"
    "NAME is a member name as the manifest writes it (Editor.exe, Docs\\Read.txt),\n"
    "read from DIR/NAME; at most 16 bytes.\n";

// Status 1 stands for a command that was understood but failed, or found problems; a wrong command
// line gives 2 through Usage, so a script can tell them apart.
int Fail(const std::string& message)
{
    fprintf(stderr, "pak: %s\n", message.c_str());
    return 1;
}

int Usage()
{
    fputs(usage, stderr);
    return 2;
}

// Prints each problem as "manifest:line: message", or "manifest: message"
// for one of the whole file (line 0); whether there were any.
bool ReportProblems(const std::string& manifest, const std::vector<ManifestProblem>& problems)
{
    for (const ManifestProblem& p : problems) {
        if (p.line > 0)
            fprintf(stderr, "%s:%d: %s\n", manifest.c_str(), p.line, p.message.c_str());
        else
            fprintf(stderr, "%s: %s\n", manifest.c_str(), p.message.c_str());
    }
    return !problems.empty();
}

// Like the other command functions, gets the arguments after the command's name, so argv[0] is its
// first own argument. Options must come before the archive; anything after it is a member name,
// even with a leading dash.
int Build(int argc, char** argv)
{
    BuildOptions options;
    int i = 0;
    // Each option here takes a value, so one check for a following argument serves them all. The
    // inner ++i steps onto the value and the loop's ++i past it: for "-C out a.pak X" the loop
    // ends with i at 2, a.pak is the archive and X the only name.
    for (; i < argc && argv[i][0] == '-'; ++i) {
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

// The width of the listing's name column, in characters.
constexpr size_t NameWidth = 16;

int List(int argc, char** argv)
{
    if (argc != 1)
        return Usage();
    std::vector<MemberInfo> members;
    std::string error;
    if (!ListArchive(argv[0], members, error))
        return Fail(error);
    // The name column is padded by characters: printf pads by bytes, and a
    // name outside ASCII has more bytes than characters.
    printf("%s %12s %12s\n", PadToWidth("name", NameWidth).c_str(), "stored", "original");
    int damaged = 0;
    for (const MemberInfo& m : members) {
        std::string name = PrintableName(m.name);
        std::string column = PadToWidth(name, NameWidth);
        // A damaged member keeps its row, with a word in place of the original size, and the
        // reason goes to standard error. The listing goes on, so one bad member does not hide
        // those after it.
        if (!m.damage.empty()) {
            printf("%s %12u %12s\n", column.c_str(), m.storedSize, "damaged");
            fprintf(stderr, "pak: member %s is damaged: %s\n", name.c_str(), m.damage.c_str());
            ++damaged;
            continue;
        }
        printf("%s %12u %12u\n", column.c_str(), m.storedSize, m.originalSize);
    }
    // The table is complete by now, but the status still tells a script that something in it was
    // damaged.
    return damaged > 0 ? 1 : 0;
}

// -o may stand anywhere after the archive, and the last one wins. Any other argument counts as a
// member name, so a mistyped option is not refused here but passed on as a name. With no names the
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

int Verify(int argc, char** argv)
{
    if (argc != 1)
        return Usage();
    std::vector<std::string> problems;
    std::string error;
    // A false return means the check itself could not be done; damage it found comes back in
    // problems instead. Both end in status 1.
    if (!VerifyArchive(argv[0], problems, error))
        return Fail(error);
    for (const std::string& p : problems)
        fprintf(stderr, "pak: %s\n", p.c_str());
    if (!problems.empty())
        return 1;
    printf("%s: every member decodes to its recorded length\n", argv[0]);
    return 0;
}

int Check(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    std::string manifest = argv[0];
    std::string productDir = ".";
    std::string archive;
    bool forImage = false;
    for (int i = 1; i < argc; ++i) {
        // Handled before the test for a following argument, because this flag takes no value and
        // would otherwise be refused as the last argument.
        if (strcmp(argv[i], "--image") == 0) {
            forImage = true;
            continue;
        }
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
    // The archive path is still empty here when --archive was not given.
    if (!CheckManifest(manifest, productDir, archive, problems, error, forImage))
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
    // The output has no default: without -o, or with an empty name, nothing is stamped.
    if (out.empty())
        return Usage();
    std::vector<ManifestProblem> problems;
    std::string error;
    if (!StampManifest(manifest, productDir, out, problems, error))
        return Fail(error);
    // StampManifest can return true and still have problems to report, so success is announced
    // only when the list is empty.
    if (ReportProblems(manifest, problems))
        return 1;
    printf("%s: stamped from %s\n", out.c_str(), productDir.c_str());
    return 0;
}

int CheckLicenceText(int argc, char** argv)
{
    if (argc != 1)
        return Usage();
    std::vector<ManifestProblem> problems;
    std::string error;
    if (!CheckLicence(argv[0], problems, error))
        return Fail(error);
    // Licence problems share the manifest's problem type, so the licence's path takes the place of
    // the manifest's in the printed lines.
    if (ReportProblems(argv[0], problems))
        return 1;
    printf("%s: no problems found\n", argv[0]);
    return 0;
}

int Layout(int argc, char** argv)
{
    std::string productDir = ".";
    int threads = 0;
    int i = 0;
    std::vector<std::string> operands;
    // Options and operands may be mixed in any order. An option that lacks its value fails the
    // first two tests and falls to the one for a leading dash, which answers with the usage.
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "-C") == 0 && i + 1 < argc)
            productDir = argv[++i];
        else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = atoi(argv[++i]);
        else if (argv[i][0] == '-')
            return Usage();
        else
            operands.push_back(argv[i]);
    }
    if (operands.size() != 2)
        return Usage();
    std::string error;
    // The operands are the manifest and the CD folder, in that order; threads stays 0 unless it
    // was given.
    if (!LayOutCd(operands[0], productDir, operands[1], threads, error))
        return Fail(error);
    return 0;
}

// The media the release command measures a CD against: the bytes an
// 80-minute CD-R and a single-layer DVD hold (360,000 and 2,295,104
// sectors of 2,048 bytes).
struct Medium {
    const char* name;
    // Needs 64 bits, as the DVD's size is above what 32 bits hold.
    int64_t bytes;
};
// The first entry is the default of check-cd, so the order matters. The names serve both as the
// values of --media and as words in the printed lines.
const Medium media[] = {{"cd", 737280000}, {"dvd", 4700372992}};

void PrintCdTable(const CdSummary& summary)
{
    // Indexed by component number, so the strings must keep the order of the components. A new
    // component needs a string here too: a missing one would leave a null pointer for printf.
    static const char* const names[ComponentCount] = {
        "engine", "editor", "example media files", "example database", "real-time video clip", "MPEG video clip",
        "always installed"};
    printf("%-22s %16s\n", "component", "bytes");
    int64_t total = 0;
    for (int c = 0; c < ComponentCount; ++c) {
        // The sizes are signed, while GroupedNumber is given an unsigned value, hence the casts
        // here and below.
        printf("%-22s %16s\n", names[c], GroupedNumber(static_cast<uintmax_t>(summary.componentSizes[c])).c_str());
        total += summary.componentSizes[c];
    }
    printf("%-22s %16s\n", "total", GroupedNumber(static_cast<uintmax_t>(total)).c_str());
}

// Checks the folder first and measures it afterwards: problems end the command before any size is
// printed. The image, if given, is only measured, not looked into.
int CheckCdFolder(int argc, char** argv)
{
    std::string cd, image;
    const Medium* medium = &media[0];
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--media") == 0 && i + 1 < argc) {
            ++i;
            // Cleared before the search so that an unknown medium is noticed afterwards instead of
            // leaving the default in force.
            medium = nullptr;
            for (const Medium& m : media) {
                if (strcmp(argv[i], m.name) == 0)
                    medium = &m;
            }
            if (medium == nullptr)
                return Usage();
        } else if (strcmp(argv[i], "--image") == 0 && i + 1 < argc) {
            image = argv[++i];
        } else if (argv[i][0] == '-' || !cd.empty()) {
            return Usage();
        } else {
            cd = argv[i];
        }
    }
    if (cd.empty())
        return Usage();
    std::vector<std::string> problems;
    CdSummary summary;
    std::string error;
    if (!CheckCd(cd, problems, summary, error))
        return Fail(error);
    for (const std::string& p : problems)
        fprintf(stderr, "pak: %s: %s\n", cd.c_str(), p.c_str());
    if (!problems.empty())
        return 1;
    // The pack's name is a macro joined into the format string at compile time, so it must be a
    // string literal, and a percent sign in it would be read as a conversion.
    printf("%d plain files, %d in " PRODUCT_PACK_NAME ", each as Setup reads it\n", summary.plainFiles,
           summary.packedFiles);
    PrintCdTable(summary);
    int64_t onMedium = summary.folderBytes;
    std::string what = "the folder";
    std::error_code ec;
    if (!image.empty()) {
        // With an error code file_size does not throw but returns the largest value, which the
        // cast would make -1; so ec is tested before the number is used.
        onMedium = static_cast<int64_t>(std::filesystem::file_size(image, ec));
        if (ec)
            return Fail("cannot measure " + image + ": " + ec.message());
        what = "the image";
    }
    printf("%s holds %s bytes of a %s's %s\n", what.c_str(), GroupedNumber(static_cast<uintmax_t>(onMedium)).c_str(),
           medium->name, GroupedNumber(static_cast<uintmax_t>(medium->bytes)).c_str());
    // Too large a size only warns, and the status stays 0. A folder or image of exactly the
    // medium's size fits.
    if (onMedium > medium->bytes)
        fprintf(stderr, "pak: warning: %s holds %s bytes, more than the %s bytes of a %s\n", what.c_str(),
                GroupedNumber(static_cast<uintmax_t>(onMedium)).c_str(),
                GroupedNumber(static_cast<uintmax_t>(medium->bytes)).c_str(), medium->name);
    return 0;
}

int IsCd(int argc, char** argv)
{
    if (argc != 1)
        return Usage();
    std::vector<std::string> problems;
    // The answer is the exit status: 0 for a CD folder, with nothing printed, and 1 otherwise,
    // with the reasons on standard error.
    if (IsCdFolder(argv[0], problems))
        return 0;
    for (const std::string& p : problems)
        fprintf(stderr, "pak: %s: %s\n", argv[0], p.c_str());
    return 1;
}

int Exchange(int argc, char** argv)
{
    if (argc != 2)
        return Usage();
    // For the release command's tests: KIT_PAK_EXCHANGE=renames takes the
    // two renames of a file system that cannot exchange, and
    // KIT_RELEASE_STOP_AT=aside sends KIT_RELEASE_STOP_SIGNAL (KILL or TERM,
    // default KILL) between them to the program that started this one, a
    // KILL to this one too (a run cut as a whole), or with
    // KIT_RELEASE_STOP_WHO=self only to this one.
    ExchangeOptions options;
    const char* how = getenv("KIT_PAK_EXCHANGE");
    options.twoSteps = how != nullptr && strcmp(how, "renames") == 0;
    const char* stopAt = getenv("KIT_RELEASE_STOP_AT");
    // Without this variable the hook stays unset. The lambda captures nothing and reads the
    // signal's name and target from the environment when it runs.
    if (stopAt != nullptr && strcmp(stopAt, "aside") == 0)
        options.betweenRenames = [] {
            const char* name = getenv("KIT_RELEASE_STOP_SIGNAL");
            const char* who = getenv("KIT_RELEASE_STOP_WHO");
            bool term = name != nullptr && strcmp(name, "TERM") == 0;
            bool self = who != nullptr && strcmp(who, "self") == 0;
#if !defined(_WIN32)
            // The parent comes first, because a KILL raised here would end this process before it
            // could signal anyone. By default KILL hits both and TERM only the parent; with self,
            // either one goes to this process alone.
            if (!self)
                kill(getppid(), term ? SIGTERM : SIGKILL);
            // A TERM raised here stays pending, as it is blocked during the exchange, and takes
            // effect when the mask is restored. KILL cannot be blocked and stops the run between
            // the renames.
            if (self || !term)
                raise(term ? SIGTERM : SIGKILL);
#endif
        };
#if !defined(_WIN32)
    // The two renames go through to their end whatever signal comes
    // meanwhile (but SIGKILL): the signal is taken once they have, so
    // that the folder was either exchanged or left where it was.
    sigset_t deferred;
    sigset_t before;
    sigemptyset(&deferred);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE})
        sigaddset(&deferred, signal);
    // Saves the mask as it was, so that the later restore does not unblock a signal that the
    // starting program had blocked.
    sigprocmask(SIG_BLOCK, &deferred, &before);
#endif
    bool twoSteps = false;
    std::string error;
    // twoSteps is a result, telling whether the exchange took two renames, and is separate from
    // options.twoSteps, which asks for them.
    bool exchanged = ExchangeFolders(argv[0], argv[1], twoSteps, error, options);
#if !defined(_WIN32)
    // A signal that came meanwhile is delivered here, before the call returns. If its action ends
    // the process, the exchange is already settled but neither an error nor the warning below is
    // printed.
    sigprocmask(SIG_SETMASK, &before, nullptr);
#endif
    if (!exchanged)
        return Fail(error);
    // Only a warning: the exchange has succeeded, and the status is 0.
    if (twoSteps)
        fprintf(stderr, "pak: warning: the file system of %s cannot exchange two folders in one step: %s was "
                        "moved aside and the new folder renamed in, with a moment between the two without it\n",
                argv[1], argv[1]);
    return 0;
}

}  // namespace

// Picks the command by its exact name and hands over the arguments behind it: "pak list a.pak"
// calls List with a count of 1 and a.pak as argv[0]. The function's result becomes the exit
// status.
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
    if (command == "check-licence")
        return CheckLicenceText(argc - 2, argv + 2);
    if (command == "layout")
        return Layout(argc - 2, argv + 2);
    if (command == "check-cd")
        return CheckCdFolder(argc - 2, argv + 2);
    if (command == "is-cd")
        return IsCd(argc - 2, argv + 2);
    if (command == "exchange")
        return Exchange(argc - 2, argv + 2);
    // An unknown command gets the same answer as none at all: the usage and status 2.
    return Usage();
}
