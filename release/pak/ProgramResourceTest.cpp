#include "release/pak/ProgramResource.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "release/pak/TestProgram.h"

namespace {

const char text[] = "FILE=Editor.exe,1,e3069283\r\nKEY=PATH";

}  // namespace

TEST(ProgramResourceTest, FindsATypedResourceByItsNameAndId)
{
    TempDir dir;
    WriteWholeFile(dir.File("Setup.exe"), ImageBuilder().Build(text));
    std::string data, error;
    ASSERT_TRUE(ReadProgramResource(dir.File("Setup.exe"), "TXT", 122, data, error)) << error;
    EXPECT_EQ(text, data);
    ASSERT_TRUE(ReadProgramResource(dir.File("Setup.exe"), "txt", 122, data, error)) << error;
    EXPECT_FALSE(ReadProgramResource(dir.File("Setup.exe"), "TXT", 121, data, error));
    EXPECT_NE(std::string::npos, error.find("no resource TXT 121")) << error;
    EXPECT_FALSE(ReadProgramResource(dir.File("Setup.exe"), "AVI", 122, data, error));
    EXPECT_FALSE(ReadProgramResource(dir.File("missing.exe"), "TXT", 122, data, error));
}

// Every shorter file, and every byte of the headers and the tree changed
// in turn, gives an answer without reading outside the bytes (the
// sanitizer runs see to that); only the whole file gives the text.
TEST(ProgramResourceTest, CutOrDamagedImagesAreAnsweredWithoutReadingOutside)
{
    TempDir dir;
    const std::string image = ImageBuilder().Build(text);
    std::string data, error;
    for (size_t n = 0; n < image.size(); ++n) {
        WriteWholeFile(dir.File("Setup.exe"), image.substr(0, n));
        EXPECT_FALSE(ReadProgramResource(dir.File("Setup.exe"), "TXT", 122, data, error)) << n;
    }
    for (size_t at = 0; at < image.size() - sizeof text; ++at) {
        std::string damaged = image;
        damaged[at] = static_cast<char>(0xFF);
        WriteWholeFile(dir.File("Setup.exe"), damaged);
        data.clear();
        if (ReadProgramResource(dir.File("Setup.exe"), "TXT", 122, data, error))
            EXPECT_NE(std::string::npos, damaged.find(data)) << at;
        else
            EXPECT_FALSE(error.empty()) << at;
    }
}
