#pragma once

#include <string>

// Reads a resource out of a Windows program's bytes, as the loader finds it
// (FindResource with a type name and a numeric id, the first language),
// without loading the program: the archive tool checks the Setup.exe it
// ships on any host. Every offset is checked against the file, so any
// bytes at all give a result.
//
// The file is a PE image (32- or 64-bit); its resource directory is the
// data directory entry 2, a tree of type, name and language levels whose
// offsets count from the directory's start, with named entries (UTF-16,
// length first) before numbered ones. A type name compares ignoring ASCII
// case, as the resource compiler stores names in capitals.

// The bytes of resource (type, id) in program; false with error when the
// file is no program, has no such resource, or a part of the way lies
// outside the file.
bool ReadProgramResource(const std::string& program, const std::string& type, int id, std::string& data,
                         std::string& error);
