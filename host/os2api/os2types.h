/*
 * Gives the OS/2 names fixed widths, so that ULONG stays 32 bits even on hosts where unsigned long
 * has 64, and records built from them keep their layout. The names are plain aliases: the compiler
 * takes an HDIR, an HFILE and an APIRET for the same type and will not report a mix-up.
 */
#pragma once
// Basic OS/2 types with their OS/2 widths, and the OS/2 error numbers that the calls return.
#include <cstdint>

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using UCHAR = std::uint8_t;
using BYTE = std::uint8_t;
using CHAR = char;
using BOOL32 = std::uint32_t;
using APIRET = ULONG;
using APIRET16 = USHORT;
using HDIR = ULONG;
using PHDIR = HDIR*;
using HVIO = USHORT;
using HKBD = USHORT;
using HFILE = ULONG;
using PHFILE = HFILE*;
using PSZ = char*;
using PCSZ = const char*;
using PVOID = void*;
using PPVOID = void**;
using PULONG = ULONG*;
using PLONG = LONG*;
using PUSHORT = USHORT*;
using PBYTE = BYTE*;
using PBOOL32 = BOOL32*;
using PCH = char*;

// Has to stay 0, because callers test a result directly as a condition. The error numbers are
// 32-bit constants, yet the video and keyboard calls return them as 16-bit APIRET16, so each must
// fit in 65535.
constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_INVALID_FUNCTION = 1;
constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr APIRET ERROR_ACCESS_DENIED = 5;
constexpr APIRET ERROR_INVALID_HANDLE = 6;
constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr APIRET ERROR_INVALID_DRIVE = 15;
constexpr APIRET ERROR_CURRENT_DIRECTORY = 16;
constexpr APIRET ERROR_NOT_SAME_DEVICE = 17;
constexpr APIRET ERROR_NO_MORE_FILES = 18;
constexpr APIRET ERROR_WRITE_PROTECT = 19;
constexpr APIRET ERROR_GEN_FAILURE = 31;
constexpr APIRET ERROR_SHARING_VIOLATION = 32;
constexpr APIRET ERROR_INVALID_PARAMETER = 87;
constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
constexpr APIRET ERROR_DISK_FULL = 112;
constexpr APIRET ERROR_INVALID_LEVEL = 124;
constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
constexpr APIRET ERROR_META_EXPANSION_TOO_LONG = 208;
constexpr APIRET ERROR_NOT_SUPPORTED_OS2 = 492;
