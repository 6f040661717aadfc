// The templates of the system settings dialog (133), the system
// information dialog (132) and the password dialog (141).
#pragma once

void register_sys_set_templates();
