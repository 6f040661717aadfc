#include "Paneline/skin_check.h"

PANELINE_REGISTER_SKIN_CLASS(CSkinCheck);

CSkinCheck::CSkinCheck() = default;
CSkinCheck::~CSkinCheck() = default;
