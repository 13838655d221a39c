// The exported record through which a host finds the module.
#pragma once

#include "host/entry_records.h"

#ifdef _WIN32
#define KOBMP_EXPORT __declspec(dllexport)
#else
#define KOBMP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KOBMP_EXPORT const koModuleInfo komoduleinfo;

inline constexpr std::uint32_t koModuleVersion = 0x07030109;  // 7.3.1.9
inline constexpr std::uint32_t koModuleHostWord = 0xFFC00000;
