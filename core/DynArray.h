#pragma once

#include <new>
#include <stdlib.h>

#include "core/Str.h"

// Growable array on the C heap behind every list of records. Elements are
// relocated by plain byte moves (realloc, CopyBackward), so an element type
// must not hold pointers into itself.
//
// Automatic growth (the only kind the kit uses): 32, then doubling up to
// 1024, then the next multiple of 1024. Storage is never shrunk.
template <typename T>
class DynArray {
public:
    DynArray() = default;
    DynArray(const DynArray&) = delete;
    DynArray& operator=(const DynArray&) = delete;
    ~DynArray()
    {
        RemoveAll();
        free(data);
    }

    // A positive step grows the storage by that many elements at a time;
    // -1 (the default) selects automatic growth.
    void SetGrowBy(int step) { growBy = step; }

    int Count() const { return count; }
    int Capacity() const { return capacity; }
    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }

    // Makes room for at least needed elements; nothing when they fit already.
    void Reserve(int needed)
    {
        if (needed <= capacity)
            return;
        int grown = growBy > 0 ? FixedCapacity(needed) : GrownCapacity(needed);
        data = static_cast<T*>(realloc(static_cast<void*>(data), static_cast<size_t>(grown) * sizeof(T)));
        capacity = grown;
    }

    // Inserts a copy of value before position index (0 <= index <= Count()).
    void InsertAt(int index, const T& value)
    {
        // value may live inside this array: copy it before the storage moves.
        T copy(value);
        Reserve(count + 1);
        CopyBackward(static_cast<void*>(data + index + 1), static_cast<const void*>(data + index),
                     (count - index) * static_cast<int>(sizeof(T)));
        new (static_cast<void*>(data + index)) T(static_cast<T&&>(copy));
        ++count;
    }

    void Append(const T& value) { InsertAt(count, value); }

    // Destroys every element; the storage stays.
    void RemoveAll()
    {
        for (int i = 0; i < count; ++i)
            data[i].~T();
        count = 0;
    }

    // The capacity that automatic growth picks for needed elements.
    static int GrownCapacity(int needed)
    {
        if (needed <= 32)
            return 32;
        if (needed < 1024) {
            int c = 64;
            while (c < needed)
                c *= 2;
            return c;
        }
        return ((needed - 1) / 1024) * 1024 + 1024;
    }

private:
    int FixedCapacity(int needed) const
    {
        int c = capacity;
        do
            c += growBy;
        while (c < needed);
        return c;
    }

    int growBy = -1;
    int count = 0;
    int capacity = 0;
    T* data = nullptr;
};
