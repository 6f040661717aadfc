// The templates of the export dialog (134) and its progress dialog (144).
#pragma once

void register_export_templates();
