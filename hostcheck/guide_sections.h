// SPDX-License-Identifier: MIT
// The host guide's sections that the checker's findings name, each by the start of its
// heading, so that a reader finds the rule that an answer breaks. A test holds every
// one of them to the guide's headings.
#pragma once

namespace hostcheck::section {

inline constexpr char callShape[] = "The call shape";
inline constexpr char requests[] = "Requests and the services they need";
inline constexpr char errorReport[] = "Error report: `0x10010002`";
inline constexpr char perThread[] = "The current error is per thread";
inline constexpr char bracket[] = "The error bracket: `0x10010004`";
inline constexpr char memory[] = "Memory: `0x10020000`";
inline constexpr char values[] = "Values and lists";
inline constexpr char createValue[] = "Create value: `0x10040003`";
inline constexpr char addChild[] = "Add child: `0x1004000C`";
inline constexpr char findChild[] = "Find child: `0x10040009`";
inline constexpr char readValue[] = "Read value: `0x10040008`";
inline constexpr char releaseValue[] = "Release value: `0x10040001`";
inline constexpr char readProperty[] = "Read property: `0x11000000`";
inline constexpr char writeProperty[] = "Write property: `0x11000002`";
inline constexpr char imageSize[] = "Image size: `0x1104000B`";
inline constexpr char imageConvert[] = "Image convert: `0x1104000C`";
inline constexpr char imageCreate[] = "Image create: `0x11040007`";
inline constexpr char imageRelease[] = "Image release: `0x1104000A`";
inline constexpr char threads[] = "Threads";

}  // namespace hostcheck::section
