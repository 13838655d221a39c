// Codes shared by a host and the BMP module: function codes in both directions, the
// service handles, error codes, value types and the ids of the option list.
#pragma once

#include <cstdint>

// Host function and module entry have the same shape; zero means failure.
using koCallFunction = std::int32_t (*)(std::uintptr_t handle, std::uint32_t code, void* parameter);

namespace kofn {
// Errors (handle 0).
inline constexpr std::uint32_t errorTextWide = 0x10010000;
inline constexpr std::uint32_t errorTextNarrow = 0x10010001;
inline constexpr std::uint32_t errorReportWide = 0x10010002;
inline constexpr std::uint32_t errorReportNarrow = 0x10010003;
inline constexpr std::uint32_t errorBracketOpen = 0x10010004;
inline constexpr std::uint32_t errorBracketClose = 0x10010005;

// Memory blocks (handle 0).
inline constexpr std::uint32_t memory = 0x10020000;

// Module entry: host function, module record, handles and their settings.
inline constexpr std::uint32_t handleCreateWide = 0x10030000;
inline constexpr std::uint32_t handleCreateNarrow = 0x10030001;
inline constexpr std::uint32_t handleDelete = 0x10030002;
inline constexpr std::uint32_t fetchModuleInfo = 0x10030004;
inline constexpr std::uint32_t detachNotice = 0x10030005;  // module to host
inline constexpr std::uint32_t getPropertyWide = 0x10030008;
inline constexpr std::uint32_t getPropertyNarrow = 0x10030009;
inline constexpr std::uint32_t setPropertyWide = 0x1003000A;
inline constexpr std::uint32_t setPropertyNarrow = 0x1003000B;
inline constexpr std::uint32_t saveSettingsWideShort = 0x1003000C;
inline constexpr std::uint32_t saveSettingsNarrowShort = 0x1003000D;
inline constexpr std::uint32_t saveSettingsWide = 0x1003000E;
inline constexpr std::uint32_t saveSettingsNarrow = 0x1003000F;
inline constexpr std::uint32_t reservedOperation1 = 0x10030010;
inline constexpr std::uint32_t reservedOperation2 = 0x10030011;
inline constexpr std::uint32_t installHost = 0x1003FFFF;

// Typed values and lists (handle 0).
inline constexpr std::uint32_t valueRelease = 0x10040001;
inline constexpr std::uint32_t valueCreate = 0x10040003;
inline constexpr std::uint32_t valueRead = 0x10040008;
inline constexpr std::uint32_t childFind = 0x10040009;
inline constexpr std::uint32_t childAdd = 0x1004000C;

// Property store (handle koPropertyStore).
inline constexpr std::uint32_t propertyRead = 0x11000000;
inline constexpr std::uint32_t propertyWrite = 0x11000002;

// Image service (handle koImageService).
inline constexpr std::uint32_t imageCreate = 0x11040007;
inline constexpr std::uint32_t imageRelease = 0x1104000A;
inline constexpr std::uint32_t imageSize = 0x1104000B;
inline constexpr std::uint32_t imageConvert = 0x1104000C;

// Module-level image functions of the BMP module.
inline constexpr std::uint32_t bmpLoad = 0x1104001D;
inline constexpr std::uint32_t bmpSave = 0x11040020;         // file format number in the record
inline constexpr std::uint32_t formatDescribe = 0x11040027;
inline constexpr std::uint32_t bmpSaveDefault = 0x11040029;  // file format number 1
}  // namespace kofn

// Handles the module passes to the host.
inline constexpr std::uintptr_t koNoHandle = 0;
inline constexpr std::uintptr_t koPropertyStore = 0xFFFF1100;
inline constexpr std::uintptr_t koImageService = 0xFFFF1104;

// Error codes carried by every report; 2, 12 and 22 are ENOENT, ENOMEM and EINVAL.
namespace koerr {
inline constexpr std::int32_t noHost = 2;
inline constexpr std::int32_t noMemory = 12;
inline constexpr std::int32_t invalidArgument = 22;
inline constexpr std::int32_t invalidData = 0x1000;
inline constexpr std::int32_t unsupportedFunction = 0x1011;
}  // namespace koerr

// Value types of koVariant.
namespace kotype {
inline constexpr std::uint32_t integer = 1;
inline constexpr std::uint32_t list = 128;
inline constexpr std::uint32_t bytes = 129;
inline constexpr std::uint32_t text = 130;
}  // namespace kotype

// Ids of the option list children that a save reads.
inline constexpr std::uint32_t koOptionForce24bpp = 0x11050000;
inline constexpr std::uint32_t koOptionEnableRle = 0x11050001;
