// QuillstoneExplorer, the desktop client.

#include "explorer/shell/QuillStoneApp.h"

wxIMPLEMENT_APP(qst::CQuillStoneApp);
