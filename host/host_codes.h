// The host interface's records and codes live in the public headers: the C definitions
// in <kobmp/kobmp.h>, their C++ names in <kobmp/kobmp.hpp>. This path stays for the
// module's own sources.
#pragma once

#include <kobmp/kobmp.hpp>
