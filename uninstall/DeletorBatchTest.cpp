/*
 * Checks the text of the batch that deletes a program, byte for byte including the CRLF line ends.
 * Each batch test has a helper write the script to a temporary file and compares what is read
 * back, so no command in it runs. The last test checks the quoting of single paths directly.
 */
#include "uninstall/DeletorBatch.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "streams/FileStream.h"
#include "tests/support/TempDir.h"

namespace {

std::string Batch(const char* program, const char* directory, const char* batchPath,
                  std::initializer_list<const char*> above = {})
{
    TempDir dir;
    Str path(dir.File("_DELETOR.BAT").c_str());
    FileStream out(path);
    EXPECT_TRUE(out.OpenWrite());
    // Lives until the call below returns, because its address is passed; a null directory goes on
    // as a null pointer, which leaves out the rd line.
    Str d(directory != nullptr ? directory : "");
    DynArray<Str> folders;
    for (const char* folder : above)
        folders.Append(Str(folder));
    WriteSelfRemovalBatch(out, Str(program), directory != nullptr ? &d : nullptr, Str(batchPath), folders);
    // Closed before the read, which opens the file anew by its path.
    EXPECT_TRUE(out.Close());
    return ReadWholeFile(path.CStr());
}

}  // namespace

TEST(DeletorBatch, TheEightLinesOfAnInstallDirectory)
{
    // The del fails while the program still runs, so the loop repeats until the file is gone. Only
    // then can rd succeed, as it removes only empty directories. The batch deletes itself last
    // because cmd reads it from disk line by line.
    EXPECT_EQ("@echo off\r\n"
              "\r\n"
              ":loop\r\n"
              "del C:\\PROGRA~1\\QUORVEX\\UNINST~1.EXE\r\n"
              "if exist C:\\PROGRA~1\\QUORVEX\\UNINST~1.EXE goto loop\r\n"
              "\r\n"
              "rd C:\\PROGRA~1\\QUORVEX\r\n"
              "del C:\\WINDOWS\\_DELETOR.BAT\r\n",
              Batch("C:\\PROGRA~1\\QUORVEX\\UNINST~1.EXE", "C:\\PROGRA~1\\QUORVEX", "C:\\WINDOWS\\_DELETOR.BAT"));
}

TEST(DeletorBatch, WithoutTheDirectorySevenLines)
{
    EXPECT_EQ("@echo off\r\n\r\n:loop\r\ndel C:\\Q\\U.EXE\r\nif exist C:\\Q\\U.EXE goto loop\r\n\r\n"
              "del C:\\WINDOWS\\_DELETOR.BAT\r\n",
              Batch("C:\\Q\\U.EXE", nullptr, "C:\\WINDOWS\\_DELETOR.BAT"));
}

TEST(DeletorBatch, TheFoldersAboveAfterTheDirectoryNearestFirst)
{
    // C:\A\B can only be empty once C:\A\B\Q is gone, hence nearest first.
    EXPECT_EQ("@echo off\r\n\r\n:loop\r\ndel C:\\A\\B\\Q\\U.EXE\r\nif exist C:\\A\\B\\Q\\U.EXE goto loop\r\n\r\n"
              "rd C:\\A\\B\\Q\r\nrd C:\\A\\B\r\nrd \"C:\\A 1\"\r\n"
              "del C:\\WINDOWS\\_DELETOR.BAT\r\n",
              Batch("C:\\A\\B\\Q\\U.EXE", "C:\\A\\B\\Q", "C:\\WINDOWS\\_DELETOR.BAT", {"C:\\A\\B", "C:\\A 1"}));
    // Without the directory's rd, none of them.
    EXPECT_EQ(Batch("C:\\Q\\U.EXE", nullptr, "C:\\WINDOWS\\_DELETOR.BAT"),
              Batch("C:\\Q\\U.EXE", nullptr, "C:\\WINDOWS\\_DELETOR.BAT", {"C:\\A"}));
}

TEST(DeletorBatch, PathsCmdWouldMisreadAreQuoted)
{
    // Unquoted, the & would end the command after C:\R; in a batch file cmd reads %% as one %.
    EXPECT_EQ("@echo off\r\n\r\n:loop\r\n"
              "del \"C:\\R&D 100%%\\U.EXE\"\r\n"
              "if exist \"C:\\R&D 100%%\\U.EXE\" goto loop\r\n\r\n"
              "rd \"C:\\R&D 100%%\"\r\n"
              "del C:\\WINDOWS\\_DELETOR.BAT\r\n",
              Batch("C:\\R&D 100%\\U.EXE", "C:\\R&D 100%", "C:\\WINDOWS\\_DELETOR.BAT"));
}

TEST(DeletorBatch, BatchWords)
{
    EXPECT_STREQ("C:\\PROGRA~1\\QUORVEX\\UNINST~1.EXE", BatchWord(Str("C:\\PROGRA~1\\QUORVEX\\UNINST~1.EXE")).CStr());
    EXPECT_STREQ("\"C:\\A B\\U.EXE\"", BatchWord(Str("C:\\A B\\U.EXE")).CStr());
    EXPECT_STREQ("\"C:\\R&D\\U.EXE\"", BatchWord(Str("C:\\R&D\\U.EXE")).CStr());
    EXPECT_STREQ("\"C:\\100%%\\U.EXE\"", BatchWord(Str("C:\\100%\\U.EXE")).CStr());
    // Within quotes cmd takes ^ literally, so it is not doubled as % is.
    EXPECT_STREQ("\"C:\\X(86)\\^U.EXE\"", BatchWord(Str("C:\\X(86)\\^U.EXE")).CStr());
}
