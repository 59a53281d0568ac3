#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

// The application manifest a built program carries (resource type 24, id 1,
// where the loader looks for it), read with the program loaded as data, and
// the facts of it that decide how Windows runs the program.
struct ProgramManifest {
    bool found = false;
    // Every start tag closed by its end tag, in order, and nothing else:
    // Windows refuses to start a program whose manifest is not well formed.
    bool wellFormed = false;
    std::string text;
    std::string executionLevel;          // requestedExecutionLevel's level
    std::string uiAccess;                // and its uiAccess
    std::set<std::string> supportedOS;   // the ids, lower case, without braces
    std::set<std::string> dependencies;  // "name version" of each dependent assembly
    std::string activeCodePage;
    std::string dpiAware;
    std::string dpiAwareness;
};

namespace program_manifest {

inline std::map<std::string, std::string> Attributes(const std::string& tag)
{
    std::map<std::string, std::string> out;
    static const std::regex attribute(R"re(([\w:.-]+)\s*=\s*"([^"]*)")re");
    for (std::sregex_iterator i(tag.begin(), tag.end(), attribute), end; i != end; ++i)
        out[(*i)[1]] = (*i)[2];
    return out;
}

inline std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

inline void Read(ProgramManifest& m)
{
    static const std::regex element(R"re(<(/?)([\w:.-]+)([^>]*?)(/?)>|<\?[^>]*\?>|<!--[\s\S]*?-->)re");
    std::vector<std::string> open;
    bool balanced = true;
    std::string textOf;
    size_t textFrom = 0;
    for (std::sregex_iterator i(m.text.begin(), m.text.end(), element), end; i != end; ++i) {
        const std::smatch& tag = *i;
        if (tag[2].length() == 0)
            continue;  // the declaration or a comment
        std::string name = tag[2];
        if (tag[1].length() != 0) {
            if (open.empty() || open.back() != name) {
                balanced = false;
                break;
            }
            std::string inner = m.text.substr(textFrom, static_cast<size_t>(tag.position()) - textFrom);
            if (name == "activeCodePage")
                m.activeCodePage = inner;
            else if (name == "dpiAware")
                m.dpiAware = inner;
            else if (name == "dpiAwareness")
                m.dpiAwareness = inner;
            open.pop_back();
            continue;
        }
        auto attributes = Attributes(tag[3]);
        if (name == "requestedExecutionLevel") {
            m.executionLevel = attributes["level"];
            m.uiAccess = attributes["uiAccess"];
        } else if (name == "supportedOS") {
            std::string id = Lower(attributes["Id"]);
            if (id.size() > 2 && id.front() == '{' && id.back() == '}')
                id = id.substr(1, id.size() - 2);
            m.supportedOS.insert(id);
        } else if (name == "assemblyIdentity" && !open.empty() && open.back() == "dependentAssembly") {
            m.dependencies.insert(attributes["name"] + " " + attributes["version"]);
        }
        if (tag[4].length() == 0) {
            open.push_back(name);
            textFrom = static_cast<size_t>(tag.position() + tag.length());
        }
    }
    m.wellFormed = balanced && open.empty();
}

}  // namespace program_manifest

inline ProgramManifest ReadProgramManifest(const std::string& program)
{
    ProgramManifest m;
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr)
        return m;
    HRSRC resource = FindResourceA(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, MAKEINTRESOURCEA(24));
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const char* bytes = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (bytes != nullptr) {
        m.found = true;
        m.text.assign(bytes, SizeofResource(module, resource));
        program_manifest::Read(m);
    }
    FreeLibrary(module);
    return m;
}

// The ids Windows gives its versions in the compatibility section, from
// Vista to 10 and 11 (which share one).
inline const std::set<std::string>& WindowsVistaTo11()
{
    static const std::set<std::string> ids = {
        "e2011457-1546-43c5-a5fe-008deee3d3f0",  // Vista
        "35138b9a-5d96-4fbd-8e2d-a2440225f93a",  // 7
        "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",  // 8
        "1f676c76-80e1-4239-95bb-83d0f6d0da78",  // 8.1
        "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",  // 10 and 11
    };
    return ids;
}

// What both programs' manifests hold, at the given execution level: the
// Windows versions from Vista to 11, UTF-8 as the process code page, the
// common controls of version 6, and per-monitor DPI awareness: v2 where
// Windows has it, per-monitor where it has only that, system aware on the
// versions before (the programs draw every window at the monitor's scale).
inline void ExpectKitManifest(const std::string& program, const std::string& executionLevel)
{
    ProgramManifest manifest = ReadProgramManifest(program);
    ASSERT_TRUE(manifest.found) << program;
    EXPECT_TRUE(manifest.wellFormed) << manifest.text;
    EXPECT_EQ(executionLevel, manifest.executionLevel);
    EXPECT_EQ("false", manifest.uiAccess);
    EXPECT_EQ(WindowsVistaTo11(), manifest.supportedOS);
    EXPECT_EQ(std::set<std::string>{"Microsoft.Windows.Common-Controls 6.0.0.0"}, manifest.dependencies);
    EXPECT_EQ("UTF-8", manifest.activeCodePage);
    EXPECT_EQ("true/pm", manifest.dpiAware);
    EXPECT_EQ("PerMonitorV2, PerMonitor", manifest.dpiAwareness);
}
