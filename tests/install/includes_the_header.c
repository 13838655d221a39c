/* SPDX-License-Identifier: MIT */
/* Any translation unit that includes the host interface. */
#include <kobmp/kobmp.h>
