/*
 * Looks the resource up once, at construction, and hands its mapped bytes and their size to the
 * MemoryStream base, which does the reading from then on.
 */
#include "streams/ResourceStream.h"

#include <windows.h>

namespace {

struct ResourceBytes {
    const void* data = nullptr;
    int size = 0;
};

ResourceBytes FindOwnResource(const Str& type, int id)
{
    ResourceBytes bytes;
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(id & 0xFFFF), type.CStr());
    if (found == nullptr)
        return bytes;
    // Resources of a loaded module are mapped with it: nothing to free.
    HGLOBAL loaded = LoadResource(self, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    DWORD size = SizeofResource(self, found);
    // Stream lengths are signed ints, so a resource above 0x7FFFFFFF bytes is treated like a
    // missing one: null data and size 0.
    if (data == nullptr || size > 0x7FFFFFFF)
        return bytes;
    bytes.data = data;
    bytes.size = static_cast<int>(size);
    return bytes;
}

}

ResourceStream::ResourceStream(const Str& type, int id)
    : MemoryStream(nullptr, 0)
{
    ResourceBytes bytes = FindOwnResource(type, id);
    data = static_cast<const unsigned char*>(bytes.data);
    size = bytes.size;
}

ResourceStream::~ResourceStream() = default;
