// The Import dialog: the one entry point from which every importer is reached.
#pragma once

namespace cv {

void importDlg();

}  // namespace cv
