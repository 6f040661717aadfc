/*
 * Returns one shared settings record, created on first use.
 */
#include "onvif/onvif_tuning.h"

OnvifTuning& onvif_tuning() {
  static OnvifTuning tuning;
  return tuning;
}
