#include "system/Shortcuts.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "system/Handles.h"
#include "system/Paths.h"

namespace {

// The layout of a shell link file that the edit below relies on: a 0x4C-byte
// header with the 32-bit link flags at 0x14; then, when the flags say so,
// the item id list (a 16-bit size and that many bytes) and the LinkInfo
// structure (its first 32-bit field is its whole size, itself included).
constexpr size_t LinkHeaderSize = 0x4C;
constexpr size_t LinkFlagsOffset = 0x14;

uint32_t ReadUint32(const std::string& bytes, size_t at)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void WriteUint32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

bool IsAscii(const Str& text)
{
    for (const char* p = text.CStr(); *p != 0; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

// Takes the LinkInfo structure out of a saved link and marks the link as
// one without, so that a later save by the shell leaves it out as well.
// The LinkInfo holds the target's path only in the writer's code page
// (its Unicode copy is optional, and Wine 8 ignores it): a reader in another
// code page reads another path, and Wine takes that path before the item id
// list, whose names are Unicode and which Windows reads first anyway.
// Bytes that are not laid out as above are left as they are.
void DropLinkInfo(std::string& bytes)
{
    if (bytes.size() < LinkHeaderSize)
        return;
    uint32_t flags = ReadUint32(bytes, LinkFlagsOffset);
    if ((flags & SLDF_HAS_LINK_INFO) == 0)
        return;
    size_t at = LinkHeaderSize;
    if ((flags & SLDF_HAS_ID_LIST) != 0) {
        if (bytes.size() < at + 2)
            return;
        at += 2 + (static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    }
    if (bytes.size() < at + 4)
        return;
    uint32_t size = ReadUint32(bytes, at);
    if (size < 4 || size > bytes.size() - at)
        return;
    bytes.erase(at, size);
    WriteUint32(bytes, LinkFlagsOffset, (flags & ~static_cast<uint32_t>(SLDF_HAS_LINK_INFO)) | SLDF_FORCE_NO_LINKINFO);
}

// text, in the process's code page (UTF-8 under the programs' manifests),
// as UTF-16. False when it is not valid in that code page.
bool ToWide(const Str& text, std::wstring& wide)
{
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.CStr(), -1, nullptr, 0);
    if (n == 0)
        return false;
    wide.assign(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.CStr(), -1, &wide[0], n) != n)
        return false;
    wide.resize(static_cast<size_t>(n - 1));
    return true;
}

// The bytes that the link object saves as a file.
bool SaveToBytes(IShellLinkW* link, std::string& bytes)
{
    ComRef<IPersistStream> persist;
    if (FAILED(link->QueryInterface(IID_IPersistStream, persist.OutVoid())))
        return false;
    ComRef<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, reinterpret_cast<IStream**>(stream.OutVoid()))))
        return false;
    if (FAILED(persist->Save(stream.Get(), TRUE)))
        return false;
    ULARGE_INTEGER end;
    LARGE_INTEGER zero = {};
    HGLOBAL memory = nullptr;
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &end)) || FAILED(GetHGlobalFromStream(stream.Get(), &memory)))
        return false;
    const void* data = GlobalLock(memory);
    if (data == nullptr)
        return false;
    bytes.assign(static_cast<const char*>(data), static_cast<size_t>(end.QuadPart));
    GlobalUnlock(memory);
    return true;
}

// Writes bytes as the whole file name; a file that cannot be written whole
// is deleted again.
bool WriteLinkFile(const std::wstring& name, const std::string& bytes)
{
    bool written = false;
    {
        KernelHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
        if (!file)
            return false;
        DWORD done = 0;
        written = WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                  done == bytes.size();
    }
    if (!written) {
        DeleteFileW(name.c_str());
        return false;
    }
    // What the link object's own file save tells the shell, for open views
    // of the folder (the Start Menu).
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW, name.c_str(), nullptr);
    return true;
}

}  // namespace

Str ShortcutFileName(const Str& basePath, bool pif)
{
    return basePath + (pif ? ".PIF" : ".LNK");
}

bool CreateShortcut(const Str& basePath, bool pif, const Str& target, const Str* workingDirectory,
                    const Str* arguments, const Str* iconFile, int iconIndex, const Str* description, WORD hotKey,
                    int showCommand)
{
    Str directory;
    if (workingDirectory != nullptr)
        directory = *workingDirectory;
    else
        PathDirectory(target, directory);
    std::wstring fileName;
    std::wstring wideTarget;
    std::wstring wideDirectory;
    std::wstring wideArguments;
    std::wstring wideIcon;
    std::wstring wideDescription;
    if (!ToWide(ShortcutFileName(basePath, pif), fileName) || !ToWide(target, wideTarget) ||
        !ToWide(directory, wideDirectory) || !ToWide(arguments != nullptr ? *arguments : Str(), wideArguments) ||
        !ToWide(iconFile != nullptr ? *iconFile : target, wideIcon) ||
        !ToWide(description != nullptr ? *description : Str(), wideDescription))
        return false;

    // The wide interface: the narrow one converts in the writer's code page,
    // which a reader of the file need not share.
    ComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.OutVoid())))
        return false;
    // The setters' results are not examined: the save reports what counts.
    link->SetPath(wideTarget.c_str());
    link->SetWorkingDirectory(wideDirectory.c_str());
    link->SetArguments(wideArguments.c_str());
    link->SetIconLocation(wideIcon.c_str(), iconIndex);
    link->SetDescription(wideDescription.c_str());
    link->SetHotkey(hotKey);
    link->SetShowCmd(showCommand);

    std::string bytes;
    if (!SaveToBytes(link.Get(), bytes))
        return false;
    if (!IsAscii(target))
        DropLinkInfo(bytes);
    return WriteLinkFile(fileName, bytes);
}

bool RemoveShortcut(const Str& basePath, bool pif)
{
    // Only a file of the folder itself: a link in its place would be taken
    // for its target (Wine deletes a file symlink's target).
    Str file = ShortcutFileName(basePath, pif);
    Str folder;
    Str folderFinal;
    PathDirectory(file, folder);
    return FinalPathName(folder, folderFinal) && RemoveFileInside(file, folderFinal);
}
