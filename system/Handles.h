#pragma once

#include <windows.h>

// Move-only owners of the system handles this layer opens. Each closes its
// handle in its destructor, so every early return releases what was opened.

// A registry key. A key opened here is closed on destruction; a borrowed
// key (one of the predefined roots the caller passed) is never closed, since
// the caller's root must stay usable.
class RegKey {
public:
    RegKey() = default;
    explicit RegKey(HKEY key) : key(key), owned(true) {}
    static RegKey Borrow(HKEY root)
    {
        RegKey k;
        k.key = root;
        return k;
    }
    ~RegKey() { Close(); }
    RegKey(RegKey&& other) noexcept : key(other.key), owned(other.owned) { other.Forget(); }
    RegKey& operator=(RegKey&& other) noexcept
    {
        if (this != &other) {
            Close();
            key = other.key;
            owned = other.owned;
            other.Forget();
        }
        return *this;
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    HKEY Get() const { return key; }
    explicit operator bool() const { return key != nullptr; }
    void Close()
    {
        if (owned && key != nullptr)
            RegCloseKey(key);
        Forget();
    }

private:
    void Forget()
    {
        key = nullptr;
        owned = false;
    }

    HKEY key = nullptr;
    bool owned = false;
};

// A directory search started by FindFirstFileA or FindFirstFileW.
class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle(handle) {}
    ~FindHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            FindClose(handle);
    }
    FindHandle(FindHandle&& other) noexcept : handle(other.handle) { other.handle = INVALID_HANDLE_VALUE; }
    FindHandle& operator=(FindHandle&&) = delete;
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    explicit operator bool() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};

// A kernel object: a file or directory opened with CreateFileA, a mutex, a
// file mapping. Both failure values of the system's functions, null and
// INVALID_HANDLE_VALUE, count as empty.
class KernelHandle {
public:
    KernelHandle() = default;
    explicit KernelHandle(HANDLE handle) : handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~KernelHandle()
    {
        if (handle != nullptr)
            CloseHandle(handle);
    }
    KernelHandle(KernelHandle&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
    KernelHandle& operator=(KernelHandle&& other) noexcept
    {
        if (this != &other) {
            if (handle != nullptr)
                CloseHandle(handle);
            handle = other.handle;
            other.handle = nullptr;
        }
        return *this;
    }
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;

    HANDLE Get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }
    // Gives the handle to a new owner (the C library's file descriptor).
    HANDLE Release()
    {
        HANDLE given = handle;
        handle = nullptr;
        return given;
    }

private:
    HANDLE handle = nullptr;
};

// A library loaded at run time.
class LibraryHandle {
public:
    explicit LibraryHandle(HMODULE module) : module(module) {}
    ~LibraryHandle()
    {
        if (module != nullptr)
            FreeLibrary(module);
    }
    LibraryHandle(LibraryHandle&& other) noexcept : module(other.module) { other.module = nullptr; }
    LibraryHandle& operator=(LibraryHandle&&) = delete;
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;

    HMODULE Get() const { return module; }
    explicit operator bool() const { return module != nullptr; }

private:
    HMODULE module;
};

// One reference to a COM interface, released on destruction.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef()
    {
        if (ptr != nullptr)
            ptr->Release();
    }
    ComRef(ComRef&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
    ComRef& operator=(ComRef&&) = delete;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* operator->() const { return ptr; }
    T* Get() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    // For the out-parameter of CoCreateInstance and QueryInterface; the
    // owner must be empty.
    void** OutVoid() { return reinterpret_cast<void**>(&ptr); }

private:
    T* ptr = nullptr;
};
