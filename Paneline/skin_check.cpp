#include "Paneline/skin_check.h"

IMPLEMENT_DYNAMIC(CSkinCheck, CSkinStateButton)

// Its own map, empty for now: the state button handles every message.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CSkinCheck, CSkinStateButton)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

PANELINE_REGISTER_SKIN_CLASS(CSkinCheck);

CSkinCheck::CSkinCheck() = default;
CSkinCheck::~CSkinCheck() = default;
