// Everything a host needs to speak to the BMP module: function codes, handles, error
// codes, value types and option ids; the records in both directions; the image record
// and pixel formats. Defined in <kobmp/kobmp.h>, named for C++ in <kobmp/kobmp.hpp>.
#pragma once

#include <kobmp/kobmp.hpp>
