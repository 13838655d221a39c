// Everything a host needs to speak to the BMP module: function codes, handles, error
// codes, value types and option ids; the records in both directions; the image record
// and pixel formats.
#pragma once

#include "codec/image.h"
#include "host/entry_records.h"
#include "host/host_codes.h"
#include "host/host_records.h"
