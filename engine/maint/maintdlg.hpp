// The maintenance dialog ("Manutenção e desempenho"): the diagnosis and speed
// of the open project, cleaning, deleting stored projects, the self-test and
// the two resets. It holds no state of its own: every draw reads the store
// and the state afresh.
#pragma once

namespace cv {

inline constexpr double kReloadDelayMs = 900;
inline constexpr double kCleanToastMs = 6000;

void maintDlg();

}  // namespace cv
