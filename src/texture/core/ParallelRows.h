#pragma once
// Rows of work spread over helper threads, with progress reported in the
// calling thread: the one place where the texture scan's parallelism meets
// threads, so that it can follow other machinery without touching the scan.
#include <functional>

namespace texture {

// Runs row_body(row, helper) for every row 0 .. rows - 1 on `helpers` threads
// (helper in 0 .. helpers - 1, each row once, rows taken in ascending order).
// row_body returns false to stop the whole run: no further row starts. The
// calling thread only waits and calls row_finished(k) for k = 1, 2, ... as
// the k-th row (in any order) is done; after a stop it reports no more.
// Returns false when stopped. An exception from row_body stops the run and is
// rethrown in the calling thread once every helper has ended.
bool RunRowsOnHelpers(int rows, int helpers, const std::function<bool(int row, int helper)>& row_body,
                      const std::function<void(int finished)>& row_finished);

} // namespace texture
