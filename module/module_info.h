// SPDX-License-Identifier: MIT
// The exported record through which a host finds the module.
#pragma once

#include <kobmp/kobmp.hpp>
#include "module/module_version.h"  // generated from project(VERSION)

#ifdef _WIN32
#define KOBMP_EXPORT __declspec(dllexport)
#else
#define KOBMP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KOBMP_EXPORT const koModuleInfo komoduleinfo;

inline constexpr std::uint32_t koModuleHostWord = 0xFFC00000;
