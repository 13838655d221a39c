// SPDX-License-Identifier: MIT
#include "hostcheck/services.h"

#include <kobmp/kobmp.hpp>
#include "hostcheck/guide_sections.h"

namespace hostcheck::service {
namespace {

// Holds one constant record for each service: the handle and code that identify it, the guide
// section for its rules, and what is lost without it. Report::unserved() turns a record with a
// null last field into a deviation and otherwise prints the loss in a "not served" line. Reports
// remember records by address, so each service has a single object that all callers share.
constexpr char withoutErrorText[] =
    "the checker cannot read the current error back to check what reports and failures "
    "leave there (the module itself never sends this code)";
// These texts complete a line that ends in "without it, ", so they begin in lower case and carry
// no full stop.
constexpr char withoutListBuilding[] =
    "describing (0x11040027) fails, and a save through a handle goes without the handle's "
    "settings";
constexpr char withoutListReading[] = "a save ignores its option list (both settings off)";
constexpr char withoutHostFormats[] =
    "a load into a host format and a save of a picture in a host format fail";

}  // namespace

// Missing error texts limit only the checker, so they are no deviation, unlike the two error
// reports below.
const Service errorTextWide{"Error text (wide)", koNoHandle, kofn::errorTextWide,
                            section::perThread, withoutErrorText};
const Service errorTextNarrow{"Error text (narrow)", koNoHandle, kofn::errorTextNarrow,
                              section::perThread, withoutErrorText};
// The null makes the absence a deviation, so a host without this service cannot pass.
const Service errorReportWide{"Error report (wide)", koNoHandle, kofn::errorReportWide,
                              section::errorReport, nullptr};
const Service errorReportNarrow{"Error report (narrow)", koNoHandle, kofn::errorReportNarrow,
                                section::errorReport, nullptr};
// The bracket is represented by its opening code alone; that is the code a report prints for it.
const Service errorBracket{"Error bracket", koNoHandle, kofn::errorBracketOpen, section::bracket,
                           nullptr};
const Service memory{"Memory", koNoHandle, kofn::memory, section::memory, nullptr};
const Service createValue{"Create value", koNoHandle, kofn::valueCreate, section::createValue,
                          withoutListBuilding};
const Service addChild{"Add child", koNoHandle, kofn::childAdd, section::addChild,
                       withoutListBuilding};
// Finding and reading share one consequence, as creating and adding do above: lacking either one
// loses the same ability.
const Service findChild{"Find child", koNoHandle, kofn::childFind, section::findChild,
                        withoutListReading};
const Service readValue{"Read value", koNoHandle, kofn::valueRead, section::readValue,
                        withoutListReading};
const Service releaseValue{"Release value", koNoHandle, kofn::valueRelease, section::releaseValue,
                           "describing (0x11040027) fails, and every value the module makes "
                           "stays held"};
const Service readProperty{"Read property", koPropertyStore, kofn::propertyRead,
                           section::readProperty,
                           "handles (0x10030000, 0x10030001) keep their default settings"};
const Service writeProperty{"Write property", koPropertyStore, kofn::propertyWrite,
                            section::writeProperty,
                            "saving a handle's settings (0x1003000C to 0x1003000F) fails"};
const Service imageCreate{"Image create", koImageService, kofn::imageCreate, section::imageCreate,
                          "a save of a picture in a host format fails"};
// The one image service whose absence is a deviation; creating, converting and releasing each have
// a lesser loss to name.
const Service imageSize{"Image size", koImageService, kofn::imageSize, section::imageSize, nullptr};
const Service imageConvert{"Image convert", koImageService, kofn::imageConvert,
                           section::imageConvert, withoutHostFormats};
const Service imageRelease{"Image release", koImageService, kofn::imageRelease,
                           section::imageRelease,
                           "a save of a picture in a host format leaves its temporary image "
                           "held"};

}  // namespace hostcheck::service
