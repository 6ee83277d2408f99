// The help dialog: mouse and keys, the evidence grades, where the data lives.
#pragma once

namespace cv {

void helpDlg();

}  // namespace cv
