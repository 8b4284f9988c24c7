// The pledge ledger's modules, for the code that uses them together: its
// lines (ledger_line.h), their CSV fields (csv.h), the scan of a whole ledger
// (ledger_scan.h) and the sums over it (ledger_sums.h).
#pragma once

#include "data/csv.h"
#include "data/ledger_line.h"
#include "data/ledger_scan.h"
#include "data/ledger_sums.h"
