// SPDX-License-Identifier: MIT
/* A private instance of the module for each host.
 *
 * The module keeps one host function: a second host that installs its ko_call in the
 * same loaded module replaces the first host's, and once the second host's code is
 * unloaded the first host's next request calls into nothing. Several hosts in one
 * process (a GTK program with a Qt plug-in, a Python program opening pictures through
 * GDK-Pixbuf) therefore each load an instance of their own: the system loads the file
 * afresh, with its own data, so that each instance keeps its own host function.
 * Linux: the file is copied into an anonymous memory file, which the dynamic loader
 * takes for a library it has not loaded yet. Windows: the file is copied to a private
 * file name in the temporary folder, removed again when the instance is closed. */
#ifndef KOBMP_INSTANCE_H
#define KOBMP_INSTANCE_H

#include <stddef.h>

#include <kobmp/kobmp.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct koModuleInstance koModuleInstance;

/* Loads a private instance of the module file at path (UTF-8). Null on failure, with
 * the reason in error (capacity bytes, terminated) when error is not null. The
 * instance's record may still be unusable: the host checks its tag and entry. */
koModuleInstance* koModuleInstanceOpen(const char* path, char* error, size_t capacity);

/* The instance's exported komoduleinfo, or null when it exports none. */
const koModuleInfo* koModuleInstanceInfo(const koModuleInstance* instance);

/* Unloads the instance; its record and entry are gone after this. Null is ignored. */
void koModuleInstanceClose(koModuleInstance* instance);

#ifdef __cplusplus
}
#endif

#endif
