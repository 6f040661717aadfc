#include "Paneline/skin_radio.h"

IMPLEMENT_DYNAMIC(CSkinRadio, CSkinStateButton)

// Its own map, empty for now: the state button handles every message.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CSkinRadio, CSkinStateButton)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

PANELINE_REGISTER_SKIN_CLASS(CSkinRadio);

CSkinRadio::CSkinRadio() = default;
CSkinRadio::~CSkinRadio() = default;
