#include "run_application.h"
#include "start_failure.h"

// run_application returns only when the program could not start.
int main(int, char**) { return moxel::report_start_failure(moxel::run_application()); }
