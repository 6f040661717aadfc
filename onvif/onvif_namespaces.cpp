// gSOAP's runtime looks for one global namespace table; every generated
// service map holds the same table, so the device service's map is used.
#include "onvif/onvif_soap.h"

#include "Device.nsmap"  // generated into the build tree
