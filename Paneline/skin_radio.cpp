#include "Paneline/skin_radio.h"

PANELINE_REGISTER_SKIN_CLASS(CSkinRadio);

CSkinRadio::CSkinRadio() = default;
CSkinRadio::~CSkinRadio() = default;
