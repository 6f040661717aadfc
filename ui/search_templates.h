// The templates of the search, camera preview and add-camera dialogs.
#pragma once

void register_search_templates();
