// The gSOAP runtime and the bindings generated from onvif_services.gsoap.
// Our units include this header instead of the generated ones, so that the
// generated names stay in one place.
#pragma once

#include "soapH.h"  // generated into the build tree
