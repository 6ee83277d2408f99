// The bank-secrecy import as the user meets it: choosing every file of one
// or more deliveries at once, the checking report before anything is
// written, the import, and the same report afterwards, downloadable as CSV.
#pragma once

#include <memory>

#include "simba/reader.hpp"

namespace cv {

void simbaImportDlg();
// The checking report of what was read; with `imported` false it offers
// the import.
void simbaCheckDlg(std::shared_ptr<const SimbaRead> read, bool imported = false);

}  // namespace cv
